#include "Announcer.h"
#include "Announcements.h"
#include "Exception.h"
#include "ExceptionReporter.h"
#include "TApplication.h"
#include "XServerTests.h"

#include <QAccessible>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The hook between the components and whatever tells assistive technology
// what happens, while someone listens (a private AT-SPI session): heard by
// the registered announcer, and an error when none is registered.
namespace {

class HeardAnnouncements : public Announcer
{
public:
    void nameChanged(QObject *object) override { heard.push_back("name of " + name(object)); }
    void focusMoved(QObject *object) override { heard.push_back("focus on " + name(object)); }

    std::vector<std::string> heard;

private:
    static std::string name(QObject *object) { return object->objectName().toStdString(); }
};

struct Announcement
{
    const char *name;
    void (*announce)(QObject *);
    const char *heard;
};

void PrintTo(const Announcement &announcement, std::ostream *out)
{
    *out << announcement.name;
}

class Announcements : public testing::TestWithParam<Announcement>
{
protected:
    void SetUp() override
    {
        // Qt's link to screen readers joins the accessibility bus from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10'000))
            << "no one listens: not in an AT-SPI session";
        object.setObjectName(QStringLiteral("Cylinder1"));
        setExceptionReporter([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception &failure) {
                reported.push_back(failure.Message().toStdString());
            } catch (...) {
                reported.push_back("an exception of another class");
            }
        });
    }

    // The toolkit as it was brought up: its own announcer, the application's reporter.
    void TearDown() override
    {
        setAnnouncer(&accessibilityAnnouncer());
        setExceptionReporter([](std::exception_ptr error) { Application->HandleException(error); });
    }

    QObject object;
    HeardAnnouncements announcer;
    std::vector<std::string> reported;
};

TEST_P(Announcements, ReachTheRegisteredAnnouncer)
{
    setAnnouncer(&announcer);
    GetParam().announce(&object);
    EXPECT_EQ(announcer.heard, std::vector<std::string>{GetParam().heard});
    EXPECT_TRUE(reported.empty());
}

TEST_P(Announcements, WithNoAnnouncerAreReportedAsErrors)
{
    setAnnouncer(nullptr);
    EXPECT_NO_THROW(GetParam().announce(&object));
    EXPECT_EQ(reported, std::vector<std::string>{"Assistive technology cannot be told of "
                                                 "Cylinder1: no announcer is registered"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, Announcements,
    testing::Values(Announcement{"NameChange", announceNameChange, "name of Cylinder1"},
                    Announcement{"Focus", announceFocus, "focus on Cylinder1"}),
    [](const testing::TestParamInfo<Announcement> &info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char **argv)
{
    return runTestsOnXServer(argc, argv);
}

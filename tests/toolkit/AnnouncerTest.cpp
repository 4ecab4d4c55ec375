#include "Announcer.h"
#include "ExceptionReporter.h"

#include <QAccessible>
#include <QObject>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The hook between the components and whatever tells assistive technology
// what happens. While nobody listens, an announcement is nothing at all:
// no announcer asked, nothing reported, with an announcer registered or none.
// (What a screen reader hears is the accessibility tests'.)
namespace {

class HeardAnnouncements : public Announcer
{
public:
    void nameChanged(QObject *) override { heard.push_back("name"); }
    void focusMoved(QObject *) override { heard.push_back("focus"); }

    std::vector<std::string> heard;
};

struct Announcement
{
    const char *name;
    void (*announce)(QObject *);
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
        setExceptionReporter([this](std::exception_ptr) { ++reported; });
    }

    void TearDown() override
    {
        setAnnouncer(nullptr);
        setExceptionReporter({});
    }

    QObject object;
    HeardAnnouncements announcer;
    int reported = 0;
};

TEST_P(Announcements, AreNothingAtAllWhileNobodyListens)
{
    ASSERT_FALSE(QAccessible::isActive());
    EXPECT_NO_THROW(GetParam().announce(&object));
    setAnnouncer(&announcer);
    EXPECT_NO_THROW(GetParam().announce(&object));
    EXPECT_TRUE(announcer.heard.empty());
    EXPECT_EQ(reported, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Announcements,
                         testing::Values(Announcement{"NameChange", announceNameChange},
                                         Announcement{"Focus", announceFocus}),
                         [](const testing::TestParamInfo<Announcement> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

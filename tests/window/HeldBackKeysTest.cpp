// The times of the keys that the accessibility bridge held back, given back
// to its copies: in order, past the screen reader's own keys.

#include "HeldBackKeys.h"
#include "KeyRepeatFilter.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each test its own scan codes: what one leaves noted is no other's.
std::unique_ptr<QKeyEvent> keyEvent(QEvent::Type type, int key, quint32 scanCode, quint64 stamp)
{
    auto event = std::make_unique<QKeyEvent>(type, key, Qt::NoModifier, scanCode, 0, 0);
    event->setTimestamp(stamp);
    return event;
}

void delivered(QEvent::Type type, int key, quint32 scanCode, quint64 stamp)
{
    HeldBackKeys::noteDelivered(*keyEvent(type, key, scanCode, stamp));
}

quint64 timeOfCopy(QEvent::Type type, int key, quint32 scanCode)
{
    return HeldBackKeys::timeOf(*keyEvent(type, key, scanCode, 0));
}

constexpr auto Press = QEvent::KeyPress;
constexpr auto Release = QEvent::KeyRelease;

// A key event with a time: when it was delivered, or the time its copy gets back.
struct TimedKey
{
    QEvent::Type type;
    int key;
    quint32 scanCode;
    quint64 stamp;
};

struct Case
{
    const char *name;
    std::vector<TimedKey> delivered;
    std::vector<TimedKey> copies; // in the order they come back
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

const Case cases[] = {
    {"CopiesGetTheirOriginalsTimesInOrder",
     {{Press, Qt::Key_Return, 136, 1000},
      {Release, Qt::Key_Return, 136, 1080},
      {Press, Qt::Key_Return, 136, 1300},
      {Release, Qt::Key_Return, 136, 1380}},
     {{Press, Qt::Key_Return, 136, 1000},
      {Release, Qt::Key_Return, 136, 1080},
      {Press, Qt::Key_Return, 136, 1300},
      {Release, Qt::Key_Return, 136, 1380},
      {Press, Qt::Key_Return, 136, 0}}}, // one copy per key event
    // Keypad Enter is the screen reader's: no copy of it comes back, and
    // it is forgotten.
    {"TheScreenReadersOwnKeysAreSkipped",
     {{Press, Qt::Key_Enter, 204, 1000},
      {Release, Qt::Key_Enter, 204, 1080},
      {Press, Qt::Key_Space, 165, 1300},
      {Release, Qt::Key_Space, 165, 1380}},
     {{Press, Qt::Key_Space, 165, 1300},
      {Release, Qt::Key_Space, 165, 1380},
      {Press, Qt::Key_Enter, 204, 0}}},
    {"AKeyDeliveredToTheWindowThenItsWidgetIsNotedOnce",
     {{Press, Qt::Key_Return, 236, 5000}, {Press, Qt::Key_Return, 236, 5000}},
     {{Press, Qt::Key_Return, 236, 5000}, {Press, Qt::Key_Return, 236, 0}}},
    // A key with no time has nothing to give back.
    {"NothingIsKnownOfKeysNeverDelivered",
     {{Press, Qt::Key_Return, 237, 0}},
     {{Press, Qt::Key_Return, 237, 0}, {Release, Qt::Key_Space, 238, 0}}},
};

class HeldBackKeysCase : public testing::TestWithParam<Case>
{
};

TEST_P(HeldBackKeysCase, GivesEachCopyItsOriginalsTime)
{
    for (const TimedKey &key : GetParam().delivered)
        delivered(key.type, key.key, key.scanCode, key.stamp);
    for (std::size_t i = 0; i < GetParam().copies.size(); ++i) {
        const TimedKey &copy = GetParam().copies[i];
        EXPECT_EQ(timeOfCopy(copy.type, copy.key, copy.scanCode), copy.stamp) << "copy " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(HeldBackKeys, HeldBackKeysCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

TEST(HeldBackKeys, PressesApartCountWhenTheirCopiesComeAllAtOnce)
{
    // A person's presses 300 ms apart, delivered late, held back, and given
    // back at once: the filter judges the copies by their originals' times.
    for (quint64 stamp : {2000, 2300, 2600}) {
        delivered(Press, Qt::Key_Return, 239, stamp);
        delivered(Release, Qt::Key_Return, 239, stamp + 80);
    }
    KeyRepeatFilter filter(nullptr, [] { return qint64(0); });
    int counted = 0;
    for (int i = 0; i < 3; ++i) {
        counted += filter.press(*keyEvent(Press, Qt::Key_Return, 239, 0));
        filter.release(*keyEvent(Release, Qt::Key_Return, 239, 0));
    }
    EXPECT_EQ(counted, 3);
}

} // namespace

// The times of the keys that the accessibility bridge held back, given back
// to its copies: in order, past the screen reader's own keys.

#include "HeldBackKeys.h"
#include "KeyRepeatFilter.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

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

TEST(HeldBackKeys, CopiesGetTheirOriginalsTimesInOrder)
{
    for (quint64 stamp : {1000, 1300})
        for (auto type : {Press, Release})
            delivered(type, Qt::Key_Return, 136, stamp + (type == Release ? 80 : 0));
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Return, 136), 1000u);
    EXPECT_EQ(timeOfCopy(Release, Qt::Key_Return, 136), 1080u);
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Return, 136), 1300u);
    EXPECT_EQ(timeOfCopy(Release, Qt::Key_Return, 136), 1380u);
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Return, 136), 0u) << "one copy per key event";
}

TEST(HeldBackKeys, TheScreenReadersOwnKeysAreSkipped)
{
    // Keypad Enter is the screen reader's: no copy of it comes back.
    delivered(Press, Qt::Key_Enter, 204, 1000);
    delivered(Release, Qt::Key_Enter, 204, 1080);
    delivered(Press, Qt::Key_Space, 165, 1300);
    delivered(Release, Qt::Key_Space, 165, 1380);
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Space, 165), 1300u);
    EXPECT_EQ(timeOfCopy(Release, Qt::Key_Space, 165), 1380u);
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Enter, 204), 0u) << "skipped ones are forgotten";
}

TEST(HeldBackKeys, AKeyDeliveredToTheWindowThenItsWidgetIsNotedOnce)
{
    delivered(Press, Qt::Key_Return, 236, 5000);
    delivered(Press, Qt::Key_Return, 236, 5000);
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Return, 236), 5000u);
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Return, 236), 0u);
}

TEST(HeldBackKeys, NothingIsKnownOfKeysNeverDelivered)
{
    delivered(Press, Qt::Key_Return, 237, 0); // no time: nothing to give back
    EXPECT_EQ(timeOfCopy(Press, Qt::Key_Return, 237), 0u);
    EXPECT_EQ(timeOfCopy(Release, Qt::Key_Space, 238), 0u);
}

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

// The held-key rule on key events as the platforms deliver them: with the X
// server's or the compositor's times, with Qt's repeat flags or without, late
// and all at once, and as the accessibility bridge gives them back, with no time.

#include "KeyRepeatFilter.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <variant>
#include <vector>

namespace {

enum class Kind { Press, Release };

// One key event: its own time (0: none, as the bridge's), and when the filter
// sees it on the test's clock.
struct Key
{
    Kind kind;
    int key;
    // The platform's own time in milliseconds, set as the event's timestamp; the wrap cases use
    // values near the 32-bit limit.
    quint64 stamp;
    // What the test's clock returns while the filter handles this event.
    qint64 seen;
    // Qt's repeat flag, passed to the event as it stands.
    bool autoRepeat = false;
};

// The window gives up waiting for a press after a release (its timer runs).
struct WaitForReport
{
};
// Focus goes away.
struct Clear
{
};

using Step = std::variant<Key, WaitForReport, Clear>;

Key press(int key, quint64 stamp, qint64 seen, bool autoRepeat = false)
{
    return {Kind::Press, key, stamp, seen, autoRepeat};
}

Key release(int key, quint64 stamp, qint64 seen, bool autoRepeat = false)
{
    return {Kind::Release, key, stamp, seen, autoRepeat};
}

// A person's tap of `key`: down at `stamp` for 80 ms, both seen at `seen`.
std::vector<Step> tapSeenAt(int key, quint64 stamp, qint64 seen)
{
    // Example: tapSeenAt(Return, 1000, 9000) gives a press stamped 1000 and a release stamped
    // 1080, both seen at 9000, as two events that arrive together and late.
    return {press(key, stamp, seen), release(key, stamp + 80, seen)};
}

// Short names keep the expected strings readable; any other key shows as its number.
QString name(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return QStringLiteral("Return");
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    default:
        return QString::number(key);
    }
}

// What the filter says: "+Key" for a counted press, "-Key" for a reported release.
class Record
{
public:
    explicit Record(KeyRepeatFilter &filter)
    {
        // Releases come from the filter's signal, possibly later from its timer, so they are
        // recorded as they arrive; presses are recorded by the test from what press() returns.
        QObject::connect(&filter, &KeyRepeatFilter::released,
                         [this](int key) { m_said << QLatin1Char('-') + name(key); });
    }

    void pressed(int key) { m_said << QLatin1Char('+') + name(key); }
    // The number of releases reported so far; a WaitForReport step waits for it to grow.
    int reports() const { return int(m_said.filter(QStringLiteral("-")).size()); }
    QString text() const { return m_said.join(QLatin1Char(' ')); }

private:
    QStringList m_said;
};

// Runs the event loop until `done` holds, or for `ms` at most.
template <typename Done> bool runLoopUntil(Done done, int ms = 10'000)
{
    // The poll timer checks `done` every 5 ms and the single shot ends the loop at `ms`. `done` is
    // checked before the loop runs, so a condition that already holds returns at once, and the
    // result is a last check, so a timeout gives false. With a `done` that never holds it just
    // runs the event loop for `ms`.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

struct Case
{
    // The name also becomes the test's name, through caseName.
    const char *name;
    std::vector<Step> steps;
    // The whole record expected at the end, in order, joined by spaces.
    const char *said;
};

void PrintTo(const Case &test, std::ostream *out)
{
    *out << test.name;
}

// The parts' steps, one after another, in the order given.
std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each case feeds its steps in order and expects the whole record after. In the first wrap case,
// 0xFFFFFF00 plus 300 ms passes 2^32 and lands on 0x2C, so the two presses are 300 ms apart on a
// wrapped clock; in the second, 0xFFFFFFF8 to 0x4 is 12 ms. "Return, Space, Return" expects each
// release to be reported after a later key's press.
const Case cases[] = {
    {"a tap", tapSeenAt(Qt::Key_Return, 1000, 0), "+Return -Return"},
    {"a key held, Qt marking the repeats",
     {press(Qt::Key_Space, 1000, 0), release(Qt::Key_Space, 1660, 660, true),
      press(Qt::Key_Space, 1660, 660, true), release(Qt::Key_Space, 1700, 700, true),
      press(Qt::Key_Space, 1700, 700, true), release(Qt::Key_Space, 1710, 710)},
     "+Space -Space"},
    {"a key held, the repeats unmarked, 0 to 30 ms apart",
     {press(Qt::Key_Space, 1000, 0), release(Qt::Key_Space, 1660, 660),
      press(Qt::Key_Space, 1660, 660), release(Qt::Key_Space, 1700, 700),
      press(Qt::Key_Space, 1715, 715), release(Qt::Key_Space, 1740, 740),
      press(Qt::Key_Space, 1770, 770), release(Qt::Key_Space, 1790, 790)},
     "+Space -Space"},
    {"a key held, unmarked repeats handled late, all at once",
     {press(Qt::Key_Return, 1000, 5000), release(Qt::Key_Return, 1660, 5000),
      press(Qt::Key_Return, 1660, 5000), release(Qt::Key_Return, 1690, 5000),
      press(Qt::Key_Return, 1720, 5000), release(Qt::Key_Return, 1800, 5000)},
     "+Return -Return"},
    {"Return five times 300 ms apart, handled late, all at once",
     joined({tapSeenAt(Qt::Key_Return, 1000, 9000), tapSeenAt(Qt::Key_Return, 1300, 9000),
             tapSeenAt(Qt::Key_Return, 1600, 9000), tapSeenAt(Qt::Key_Return, 1900, 9000),
             tapSeenAt(Qt::Key_Return, 2200, 9000)}),
     "+Return -Return +Return -Return +Return -Return +Return -Return +Return -Return"},
    {"Space three times 300 ms apart, handled late, all at once",
     joined({tapSeenAt(Qt::Key_Space, 1000, 9000), tapSeenAt(Qt::Key_Space, 1300, 9000),
             tapSeenAt(Qt::Key_Space, 1600, 9000)}),
     "+Space -Space +Space -Space +Space -Space"},
    {"keypad Enter twice 200 ms apart, handled late, all at once",
     joined({tapSeenAt(Qt::Key_Enter, 1000, 9000), tapSeenAt(Qt::Key_Enter, 1200, 9000)}),
     "+Enter -Enter +Enter -Enter"},
    {"Return, Space, Return, handled late, all at once",
     joined({tapSeenAt(Qt::Key_Return, 1000, 9000), tapSeenAt(Qt::Key_Space, 1300, 9000),
             tapSeenAt(Qt::Key_Return, 1600, 9000)}),
     "+Return +Space -Return +Return -Space -Return"},
    {"the window gave up waiting, yet the repeat came within the gap",
     {press(Qt::Key_Space, 1000, 0), release(Qt::Key_Space, 1660, 660), WaitForReport{},
      press(Qt::Key_Space, 1680, 900), release(Qt::Key_Space, 2000, 1000)},
     "+Space -Space"},
    {"presses apart, seen apart, the window waiting between them",
     joined({tapSeenAt(Qt::Key_Space, 1000, 0),
             {WaitForReport{}},
             tapSeenAt(Qt::Key_Space, 1300, 300)}),
     "+Space -Space +Space -Space"},
    {"the bridge's keys (no time), seen apart",
     {press(Qt::Key_Return, 0, 0), release(Qt::Key_Return, 0, 80), press(Qt::Key_Return, 0, 380),
      release(Qt::Key_Return, 0, 460)},
     "+Return -Return +Return -Return"},
    {"the bridge's keys of a held key, repeats unmarked",
     {press(Qt::Key_Space, 0, 0), release(Qt::Key_Space, 0, 660), press(Qt::Key_Space, 0, 670),
      release(Qt::Key_Space, 0, 700), press(Qt::Key_Space, 0, 730), release(Qt::Key_Space, 0, 900)},
     "+Space -Space"},
    {"the bridge's keys, seen together: nothing tells them apart",
     {press(Qt::Key_Return, 0, 0), release(Qt::Key_Return, 0, 10), press(Qt::Key_Return, 0, 20),
      release(Qt::Key_Return, 0, 30)},
     "+Return -Return"},
    {"a timed release, then the bridge's press: the moments seen tell",
     {press(Qt::Key_Return, 1000, 0), release(Qt::Key_Return, 1080, 80),
      press(Qt::Key_Return, 0, 90), press(Qt::Key_Return, 0, 400)},
     "+Return"},
    {"the server's clock wraps between two presses 300 ms apart",
     joined({tapSeenAt(Qt::Key_Return, 0xFFFFFF00u, 9000), tapSeenAt(Qt::Key_Return, 0x2Cu, 9000)}),
     "+Return -Return +Return -Return"},
    {"the server's clock wraps within a repeat",
     {press(Qt::Key_Return, 0xFFFFF000u, 0), release(Qt::Key_Return, 0xFFFFFFF8u, 9000),
      press(Qt::Key_Return, 0x4u, 9000), release(Qt::Key_Return, 0x300u, 9000)},
     "+Return -Return"},
    {"presses while down: repeats with no release between",
     {press(Qt::Key_Return, 1000, 0), press(Qt::Key_Return, 1660, 660),
      press(Qt::Key_Return, 1700, 700), release(Qt::Key_Return, 1750, 750)},
     "+Return -Return"},
    {"a release of a key pressed before listening, then a tap",
     joined({{release(Qt::Key_Space, 900, 0)}, tapSeenAt(Qt::Key_Space, 1300, 400)}),
     "+Space -Space"},
    {"the focus goes between press and release",
     {press(Qt::Key_Space, 1000, 0), Clear{}, release(Qt::Key_Space, 1080, 80),
      press(Qt::Key_Space, 1400, 400), Clear{}},
     "+Space +Space"},
    {"the focus goes while a release waits",
     {press(Qt::Key_Space, 1000, 0), release(Qt::Key_Space, 1080, 80), Clear{}},
     "+Space"},
};

class KeyRepeatFilterCase : public testing::TestWithParam<Case>
{
};

TEST_P(KeyRepeatFilterCase, CountsEachPressOnceAndReportsItsRelease)
{
    const Case &test = GetParam();
    qint64 now = 0;
    // The filter reads the time only through this clock, so setting `now` before each event makes
    // the filter see that event at its `seen`.
    KeyRepeatFilter filter(nullptr, [&now] { return now; });
    Record record(filter);
    for (const Step &step : test.steps) {
        if (const auto *key = std::get_if<Key>(&step)) {
            now = key->seen;
            const auto type = key->kind == Kind::Press ? QEvent::KeyPress : QEvent::KeyRelease;
            // No text, and the repeat flag as the step gives it.
            QKeyEvent event(type, key->key, Qt::NoModifier, QString(), key->autoRepeat);
            // A stamp of 0 gives the event no time, as the bridge's events have.
            event.setTimestamp(key->stamp);
            if (key->kind == Kind::Press) {
                // press() returns whether this press counts; only a counted press goes into the
                // record.
                if (filter.press(event))
                    record.pressed(key->key);
            } else {
                filter.release(event);
            }
        } else if (std::holds_alternative<WaitForReport>(step)) {
            // Taken before the wait, so only a release reported after this step ends it.
            const int before = record.reports();
            // Ends the test if no release comes within the 10 s default.
            ASSERT_TRUE(runLoopUntil([&] { return record.reports() > before; }))
                << "no release reported; said " << record.text().toStdString();
        } else {
            // Focus leaving: the filter drops what it holds, and the focus cases expect no release
            // to be reported after it.
            filter.clear();
        }
    }
    const QString expected = QString::fromLatin1(test.said);
    // Waits without asserting: a record that never matches is reported by the check at the end.
    runLoopUntil([&] { return record.text() == expected; });
    // And nothing more once the window has waited well past a gap.
    runLoopUntil([] { return false; }, KeyRepeatFilter::RepeatGapMs * 3);
    // Checked after the extra wait of three gaps, so a release reported late, or twice, makes the
    // text differ.
    EXPECT_EQ(record.text().toStdString(), test.said);
}

std::string caseName(const testing::TestParamInfo<Case> &info)
{
    std::string name;
    // Every character that is not a letter or a digit becomes an underscore, since gtest names
    // allow no others: "a tap" becomes "a_tap". The cast to unsigned char keeps isalnum defined
    // for bytes above 127.
    for (const char *c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Events, KeyRepeatFilterCase, testing::ValuesIn(cases), caseName);

} // namespace

int main(int argc, char **argv)
{
    // Goes first, so gtest's own flags are taken out of argc and argv before Qt reads them.
    testing::InitGoogleTest(&argc, argv);
    // Key events need no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before any test runs: the filter's timers and the tests' event loops need a running
    // application object.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

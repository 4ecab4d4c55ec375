#include "KeyRepeatFilter.h"

#include "HeldBackKeys.h"

#include <QKeyEvent>
#include <QTimerEvent>

KeyRepeatFilter::KeyRepeatFilter(QObject *parent, Clock clock)
    : QObject(parent), m_clock(std::move(clock))
{
    m_steady.start();
    if (!m_clock)
        m_clock = [this] { return m_steady.elapsed(); };
}

bool KeyRepeatFilter::press(const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return false;
    const int key = event.key();
    const Moment now = momentOf(event);
    const auto found = m_keys.find(key);
    if (found != m_keys.end()) {
        KeyState &state = found->second;
        // Down already, or up for less than a repeat's gap: a repeat either way,
        // also if the window had already stopped waiting for it.
        if (state.down || millisecondsBetween(state.releasedAt, now) < RepeatGapMs) {
            state.down = true;
            state.reportWait.stop();
            return false;
        }
        const bool unreported = !state.reported;
        m_keys.erase(found);
        // Handled late, this press is what shows that the release before it was real.
        if (unreported)
            emit released(key);
    }
    m_keys[key] = KeyState{};
    return true;
}

void KeyRepeatFilter::release(const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return;
    // A release of a key pressed before we were listening is not ours to
    // report, nor is a second release with no press between.
    const auto found = m_keys.find(event.key());
    if (found == m_keys.end() || !found->second.down)
        return;
    KeyState &state = found->second;
    state.down = false;
    state.releasedAt = momentOf(event);
    // A press that comes later tells by its own time; with none, the release is
    // reported once the window has waited a gap after handling it. Counted from
    // handling, not from the event's time: a press within the gap was sent
    // right after the release, so by then the window has handled it too.
    if (!state.reported)
        state.reportWait.start(RepeatGapMs, this);
}

void KeyRepeatFilter::clear()
{
    m_keys.clear();
}

void KeyRepeatFilter::timerEvent(QTimerEvent *event)
{
    for (auto &[key, state] : m_keys) {
        if (state.reportWait.timerId() != event->timerId())
            continue;
        state.reportWait.stop();
        state.reported = true;
        emit released(key); // last: what it sets off may clear the keys
        return;
    }
    QObject::timerEvent(event);
}

KeyRepeatFilter::Moment KeyRepeatFilter::momentOf(const QKeyEvent &event) const
{
    const quint64 stamp = event.timestamp();
    return Moment{stamp != 0 ? stamp : HeldBackKeys::timeOf(event), m_clock()};
}

qint64 KeyRepeatFilter::millisecondsBetween(const Moment &earlier, const Moment &later)
{
    if (earlier.stamp == 0 || later.stamp == 0)
        return later.seen - earlier.seen;
    // X servers and Wayland compositors count milliseconds in 32 bits, which
    // wrap after 49 days: the difference is taken in the same width.
    const auto elapsed = static_cast<quint32>(later.stamp - earlier.stamp);
    return static_cast<qint32>(elapsed);
}

#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <unordered_map>

class QKeyEvent;
class QTimerEvent;

// Tells a key's first press and its last release from the presses and
// releases that the keyboard's auto-repeat makes while the key is held.
//
// Qt marks repeats only where it can see them: on X11 it marks a release as
// a repeat only when the next press is already waiting in the queue. So a
// release followed by a press of the same key within a repeat's gap is a
// repeat, and a press while the key counts as down is one too.
//
// The gap is measured between the events' own times (the X server's or the
// compositor's), not between the moments they are handled: a window that
// handles a person's presses late, all at once, still counts each of them.
// Keys that the accessibility bridge held back come again with no time of
// their own; for those, the time noted when they were delivered stands in
// (HeldBackKeys), or else the moment this filter sees them.
class KeyRepeatFilter : public QObject
{
    Q_OBJECT

public:
    // A person lifts and presses the same key again far more slowly than
    // this; an auto-repeat's release and press come well within it.
    static constexpr int RepeatGapMs = 50;

    // Milliseconds on a steady clock: when an event is seen. The default is the
    // process's own steady clock; tests give their own.
    using Clock = std::function<qint64()>;

    explicit KeyRepeatFilter(QObject *parent = nullptr, Clock clock = {});

    // True if this press is the key's first, false for a repeat. A release of
    // the key that this press shows to have been real is reported first.
    bool press(const QKeyEvent &event);
    // Starts the wait that tells a real release from a repeat's.
    void release(const QKeyEvent &event);
    // Forgets every held key, with no released() for them (focus went away).
    void clear();

signals:
    // The key is up, and no repeat followed: emitted once per counted press,
    // when its next press comes a gap or more after the release, or else once
    // the window has waited RepeatGapMs after handling the release.
    void released(int key);

private:
    // When an event happened: its own time (0: it has none) and when it was seen.
    struct Moment
    {
        quint64 stamp = 0;
        qint64 seen = 0;
    };
    struct KeyState
    {
        bool down = true;       // no release since the counted press or a repeat
        bool reported = false;  // released() was emitted for the counted press
        Moment releasedAt;      // the last release, while not down
        QBasicTimer reportWait; // runs from handling that release until it is reported
    };

    void timerEvent(QTimerEvent *event) override;
    Moment momentOf(const QKeyEvent &event) const;
    static qint64 millisecondsBetween(const Moment &earlier, const Moment &later);

    Clock m_clock;
    QElapsedTimer m_steady;
    // The keys pressed while listening, each until its next counted press.
    std::unordered_map<int, KeyState> m_keys;
};

#pragma once

#include <QHash>
#include <QObject>

class QKeyEvent;
class QTimer;

// Tells a key's first press and its last release from the presses and
// releases that the keyboard's auto-repeat makes while the key is held.
//
// Qt marks repeats only where it can see them: on X11 it marks a release as
// a repeat only when the next press is already waiting in the queue, and keys
// that an accessibility bridge has held back come again with no timestamp.
// So a release counts only once no press of the same key has followed it for
// a moment; a press while the key counts as down is a repeat.
class KeyRepeatFilter : public QObject
{
    Q_OBJECT

public:
    // A person lifts and presses the same key again far more slowly than
    // this; an auto-repeat's release and press come well within it.
    static constexpr int RepeatGapMs = 50;

    explicit KeyRepeatFilter(QObject *parent = nullptr);

    // True if this press is the key's first, false for a repeat.
    bool press(const QKeyEvent &event);
    // Starts the wait that tells a real release from a repeat's.
    void release(const QKeyEvent &event);
    // Forgets every held key, with no released() for them (focus went away).
    void clear();

signals:
    // The key is up, and no repeat followed: emitted RepeatGapMs after the release.
    void released(int key);

private:
    QHash<int, QTimer *> m_down; // the pending release's timer, idle while the key is held
};

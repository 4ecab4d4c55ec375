#include "KeyRepeatFilter.h"

#include <QKeyEvent>
#include <QTimer>

KeyRepeatFilter::KeyRepeatFilter(QObject *parent) : QObject(parent) {}

bool KeyRepeatFilter::press(const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return false;
    const int key = event.key();
    if (QTimer *pendingRelease = m_down.value(key)) {
        // Down already, or up for less than a repeat's gap: a repeat either way.
        pendingRelease->stop();
        return false;
    }
    auto *pendingRelease = new QTimer(this);
    pendingRelease->setSingleShot(true);
    pendingRelease->setInterval(RepeatGapMs);
    connect(pendingRelease, &QTimer::timeout, this, [this, key] {
        m_down.take(key)->deleteLater(); // this timer is the sender
        emit released(key);
    });
    m_down.insert(key, pendingRelease);
    return true;
}

void KeyRepeatFilter::release(const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return;
    // A release of a key pressed before we were listening is not ours to report.
    if (QTimer *pendingRelease = m_down.value(event.key()))
        pendingRelease->start();
}

void KeyRepeatFilter::clear()
{
    qDeleteAll(m_down);
    m_down.clear();
}

#pragma once

class QObject;

// What assistive technology is told as it happens, by the announcer that the
// accessibility layer registers at start-up. While no assistive technology
// listens, nothing is told and the announcer is not asked; while one listens
// with no announcer registered, the announcement cannot be made, which is
// reported to the registered exception reporter as an Exception.
class Announcer
{
public:
    // The name of an object changed (its caption's text).
    virtual void nameChanged(QObject *object) = 0;
    // An object has the keyboard focus.
    virtual void focusMoved(QObject *object) = 0;

protected:
    ~Announcer() = default;
};

// Replaces the registered announcer (which must outlive its registration);
// null leaves none.
void setAnnouncer(Announcer *announcer);

void announceNameChange(QObject *object);
void announceFocus(QObject *object);

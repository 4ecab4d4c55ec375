#pragma once

class QObject;

// What assistive technology is told as it happens. Both return at once while
// no assistive technology listens.

// The name of an object changed (its caption's text).
void announceNameChange(QObject *object);

// An object has the keyboard focus. Sent from the event loop, after whatever
// Qt announces for the widget that took the focus.
void announceFocus(QObject *object);

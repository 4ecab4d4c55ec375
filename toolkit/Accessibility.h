#pragma once

class QObject;

// The toolkit's components as assistive technology sees them, through Qt's
// accessibility interfaces: the window by its title, the viewport with its 3D
// objects as children, and each clickable 3D object as a button named by its
// caption label.
//
// Little here costs anything while no assistive technology listens: the
// interfaces are made only when Qt asks for them, and events go out on the
// accessibility bus only to listeners.

// Before the application object and any widget exist, so that Qt never
// caches another interface for ours and its link to screen readers is on.
void installAccessibility();

// The name of an object changed (its caption's text).
void announceNameChange(QObject *object);

// An object has the keyboard focus. Sent from the event loop, after whatever
// Qt announces for the widget that took the focus.
void announceFocus(QObject *object);

#pragma once

// The toolkit's components as assistive technology sees them, through Qt's
// accessibility interfaces: the window by its title, the viewport with its 3D
// objects as children, each clickable 3D object as a button named by its
// caption label, and the other labels as text.
//
// Nothing here costs anything while no assistive technology listens: the
// interfaces are made only when Qt asks for them.

// Before the application object and any widget exist, so that Qt never
// caches another interface for ours, the components' announcements are heard
// and Qt's link to screen readers is on.
void installAccessibility();

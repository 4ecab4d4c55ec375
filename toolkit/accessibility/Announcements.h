#pragma once

class Announcer;

// The components' announcements as screen readers hear them: Qt's
// accessibility events, with the AT-SPI help Qt 6.4's bridge needs for a
// name that changed. A focus is told from the event loop, after whatever Qt
// announces for the widget that took the focus.
Announcer &accessibilityAnnouncer();

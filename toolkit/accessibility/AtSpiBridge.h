#pragma once

class QAccessibleInterface;

// Where Qt's AT-SPI bridge (the link to Linux screen readers) needs help on
// the Qt versions Debian ships.

// Keeps the bridge on from start-up, so that a screen reader started later
// finds the program. Before the application object exists.
void keepAtSpiBridgeOn();

// Tells screen readers that the object's name changed, with the new name as
// the event's text. False if Qt's own event is to be sent instead.
bool sendAtSpiNameChange(QAccessibleInterface *interface);

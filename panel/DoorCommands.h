#pragma once

// The panel's one road to the drive: sends a door command without waiting
// for the tray, and does not look at the result. The window stays free to
// draw the panel's new state, and to answer, while the tray moves.
void sendDoorCommand(const char16_t *command);

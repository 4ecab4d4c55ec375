#pragma once

class QWidget;

// The panel's one road to the drive. Puts the panel's new state on screen,
// then sends the door command and waits for it; the command's result is not
// looked at.
void sendDoorCommand(QWidget &panel, const char16_t *command);

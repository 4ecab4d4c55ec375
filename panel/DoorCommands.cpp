#include "DoorCommands.h"

#include "mci/MciCommand.h"

#include <QWidget>

void sendDoorCommand(QWidget &panel, const char16_t *command)
{
    // A drive takes a second or more to move its tray, and the window waits
    // with it: the new height and caption must not wait too.
    panel.repaint();
    mciSendStringW(command, nullptr, 0, nullptr);
}

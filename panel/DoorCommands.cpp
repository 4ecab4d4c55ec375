#include "DoorCommands.h"

#include "mci/MciCommand.h"

void sendDoorCommand(const char16_t *command)
{
    // Without "wait": the door command layer queues it and returns at once.
    mciSendStringW(command, nullptr, 0, nullptr);
}

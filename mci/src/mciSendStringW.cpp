#include "mci/MciCommand.h"

#include "mci/DefaultDoor.h"
#include "mci/DoorCommandQueue.h"

std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void * /*callbackWindow*/)
{
    return mci::defaultDoorQueue().send(command, returnString, returnLength);
}

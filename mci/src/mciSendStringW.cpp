/*
 * Hands each command string and return buffer to the process-wide door command queue, ignoring the
 * callback window.
 */
#include "mci/MciCommand.h"

#include "mci/DoorCommandQueue.h"
#include "mci/ProcessDoorQueue.h"

std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void * /*callbackWindow*/)
{
    return mci::processDoorQueue().send(command, returnString, returnLength);
}

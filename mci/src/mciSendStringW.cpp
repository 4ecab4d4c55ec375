#include "mci/MciCommand.h"

#include "mci/CommandInterpreter.h"
#include "mci/LinuxDoorBackend.h"

std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void * /*callbackWindow*/)
{
    mci::LinuxDoorBackend drive;
    return mci::interpretCommand(command, returnString, returnLength, drive);
}

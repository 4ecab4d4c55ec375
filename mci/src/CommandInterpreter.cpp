#include "mci/CommandInterpreter.h"

#include "mci/CommandParser.h"
#include "mci/MciError.h"

namespace mci {

std::uint32_t interpretCommand(const char16_t *command, char16_t *returnString,
                               std::uint32_t returnLength, DoorBackend &backend)
{
    // The door commands have no text result: a caller's buffer gets the empty string.
    if (returnString != nullptr && returnLength > 0)
        returnString[0] = u'\0';

    const ParsedCommand parsed = parseCommand(command);
    if (parsed.error != Success)
        return parsed.error;
    return backend.moveDoor(parsed.action);
}

} // namespace mci

#pragma once

#include "mci/DoorAction.h"

#include <cstdint>

namespace mci {

struct ParsedCommand
{
    std::uint32_t error; // an MciError; Success when `action` is valid
    DoorAction action;
    bool wait; // "wait" was given: the caller wants the command done before it returns
};

// Reads one command string the way the command-string interface does:
// blank-separated words, letter case ignored. Understood are
// "set cdaudio door open" and "set cdaudio door closed", each optionally
// followed by "wait".
ParsedCommand parseCommand(const char16_t *command);

} // namespace mci

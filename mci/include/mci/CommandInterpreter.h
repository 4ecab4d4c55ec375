#pragma once

#include "mci/DoorBackend.h"

#include <cstdint>

namespace mci {

// The whole command-string call, with the backend that moves the door as a
// parameter: parse, clear the return buffer, then hand the action over.
std::uint32_t interpretCommand(const char16_t *command, char16_t *returnString,
                               std::uint32_t returnLength, DoorBackend &backend);

} // namespace mci

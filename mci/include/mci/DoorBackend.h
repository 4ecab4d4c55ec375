#pragma once

#include "mci/DoorAction.h"

#include <cstdint>

namespace mci {

// Carries out a door command that has been understood. Returns an `MciError`.
class DoorBackend
{
public:
    virtual ~DoorBackend() = default;
    virtual std::uint32_t moveDoor(DoorAction action) = 0;
};

} // namespace mci

#pragma once

#include "mci/DoorBackend.h"
#include "mci/DriveLocator.h"

namespace mci {

// Moves the default drive's tray through the Linux CD-ROM interface.
class LinuxDoorBackend : public DoorBackend
{
public:
    explicit LinuxDoorBackend(DriveRoots roots = {});
    std::uint32_t moveDoor(DoorAction action) override;

private:
    DriveRoots m_roots;
};

} // namespace mci

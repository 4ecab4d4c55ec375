#pragma once

#include "mci/DiskService.h"
#include "mci/DoorBackend.h"
#include "mci/DriveLocator.h"

#include <memory>
#include <vector>

namespace mci {

// Moves the default drive's tray through the Linux CD-ROM interface. Before
// opening, it has the desktop's disk service unmount whatever is mounted
// from the drive, then releases the door lock that udev or a mount left
// (`openDoor`).
class LinuxDoorBackend : public DoorBackend
{
public:
    // On the system's drives, unmounting through udisks2.
    explicit LinuxDoorBackend(DriveRoots roots = {});
    // With a disk service of the caller's, who keeps it alive.
    LinuxDoorBackend(DriveRoots roots, DiskService &disks);
    ~LinuxDoorBackend() override;

    std::uint32_t moveDoor(DoorAction action) override;

private:
    std::uint32_t releaseMounts(const std::vector<BlockDevice> &devices);

    DriveRoots m_roots;
    std::unique_ptr<DiskService> m_ownDisks;
    DiskService &m_disks;
};

} // namespace mci

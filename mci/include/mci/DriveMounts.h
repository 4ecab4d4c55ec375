#pragma once

#include "mci/DiskService.h"
#include "mci/DriveLocator.h"
#include "mci/MountTable.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mci {

// A mount of the drive or of one of its partitions.
struct DriveMount
{
    std::filesystem::path node; // the device, as the disk service knows it
    std::string mountPoint;
};

// What of the drive the mount table lists, matched by device number, the
// newest mount first (a mount on top of another goes before it).
std::vector<DriveMount> mountsOfDrive(const std::vector<Mount> &table,
                                      const std::vector<BlockDevice> &drive);

// Asks the disk service to unmount each, in turn, and stops at the first
// refusal, which leaves the rest mounted. Returns an `MciError`.
std::uint32_t unmountAll(const std::vector<DriveMount> &mounts, DiskService &disks);

} // namespace mci

#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace mci {

// Where the system lists its devices and mounts. Tests point these at a folder of their own.
struct DriveRoots
{
    std::filesystem::path dev = "/dev";
    std::filesystem::path sysBlock = "/sys/class/block";
    std::filesystem::path sysDevBlock = "/sys/dev/block";
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
};

// The default optical drive: the `cdrom` link that udev keeps to the first
// drive, or else the lowest-numbered `srN` block device.
std::optional<std::filesystem::path> findDefaultDrive(const DriveRoots &roots);

// A block device by its number, and its node as the kernel names it.
struct BlockDevice
{
    dev_t number;
    std::filesystem::path node;
};

// The drive's own block device, then any partition of it, as sysfs lists
// them. `drivePath` names the drive's node where sysfs does not.
std::vector<BlockDevice> driveAndPartitions(dev_t drive, const std::filesystem::path &drivePath,
                                            const DriveRoots &roots);

// Whether the drive has left the system: its number no longer in sysfs, or
// its SCSI device on the way out. Where sysfs lists no block devices at all,
// it cannot tell, and says no.
bool driveHasLeft(dev_t drive, const DriveRoots &roots);

} // namespace mci

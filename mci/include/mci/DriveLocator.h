#pragma once

#include <filesystem>
#include <optional>

namespace mci {

// Where the system lists its devices. Tests point these at a folder of their own.
struct DriveRoots
{
    std::filesystem::path dev = "/dev";
    std::filesystem::path sysBlock = "/sys/class/block";
};

// The default optical drive: the `cdrom` link that udev keeps to the first
// drive, or else the lowest-numbered `srN` block device.
std::optional<std::filesystem::path> findDefaultDrive(const DriveRoots &roots);

} // namespace mci

#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace mci {

// One line of the kernel's mount table: which device is mounted where.
struct Mount
{
    dev_t device; // the number of the mounted filesystem's device
    std::string mountPoint;
};

// Reads the kernel's mount table in the /proc/PID/mountinfo format, in its
// order (older mounts first). Nothing when a line cannot be read: a table
// read in part could hide a mount of the drive.
std::optional<std::vector<Mount>> readMountTable(std::istream &mountInfo);
std::optional<std::vector<Mount>> readMountTable(const std::filesystem::path &mountInfo);

// A device number written "MAJOR:MINOR", as the mount table and sysfs write it.
std::optional<dev_t> readDeviceNumber(std::string_view text);

} // namespace mci

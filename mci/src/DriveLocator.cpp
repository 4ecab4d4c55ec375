#include "mci/DriveLocator.h"

#include "mci/MountTable.h"

#include <charconv>
#include <fstream>
#include <string>
#include <sys/sysmacros.h>
#include <system_error>

namespace mci {
namespace {

// The number N of a name "srN", or nothing for any other name.
std::optional<unsigned long> scsiCdromNumber(const std::string &name)
{
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0)
        return std::nullopt;
    unsigned long number = 0;
    const char *first = name.data() + 2;
    const char *last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

std::optional<unsigned long> lowestScsiCdrom(const std::filesystem::path &sysBlock)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(sysBlock, error);
    std::optional<unsigned long> lowest;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto number = scsiCdromNumber(entries->path().filename().string());
        if (number && (!lowest || *number < *lowest))
            lowest = number;
    }
    return lowest;
}

std::string firstLine(const std::filesystem::path &file)
{
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

// The node's name that the kernel gives a device, from its "DEVNAME=" line.
std::optional<std::string> kernelName(const std::filesystem::path &sysfsDevice)
{
    std::ifstream uevent(sysfsDevice / "uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8)
            return line.substr(8);
    }
    return std::nullopt;
}

// Each partition of a disk is a folder of the disk's own sysfs folder.
std::vector<BlockDevice> partitionsOf(const std::filesystem::path &disk, const DriveRoots &roots)
{
    std::vector<BlockDevice> partitions;
    std::error_code error;
    std::filesystem::directory_iterator entries(disk, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto &folder = entries->path();
        if (!std::filesystem::exists(folder / "partition", error))
            continue;
        const auto number = readDeviceNumber(firstLine(folder / "dev"));
        const auto name = kernelName(folder);
        if (number && name)
            partitions.push_back({*number, roots.dev / *name});
    }
    return partitions;
}

// The node a link such as /dev/cdrom leads to: the name that the disk service knows.
std::filesystem::path resolvedNode(const std::filesystem::path &path)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved;
}

std::string numberName(dev_t device)
{
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

} // namespace

std::vector<BlockDevice> driveAndPartitions(dev_t drive, const std::filesystem::path &drivePath,
                                            const DriveRoots &roots)
{
    std::error_code error;
    const auto sysfsDrive =
        std::filesystem::canonical(roots.sysDevBlock / numberName(drive), error);
    if (error) // no sysfs entry: the drive alone, by the name it was found under
        return {{drive, resolvedNode(drivePath)}};

    const auto name = kernelName(sysfsDrive);
    std::vector<BlockDevice> devices{{drive, name ? roots.dev / *name : resolvedNode(drivePath)}};
    for (auto &partition : partitionsOf(sysfsDrive, roots))
        devices.push_back(std::move(partition));
    return devices;
}

bool driveHasLeft(dev_t drive, const DriveRoots &roots)
{
    std::error_code error;
    if (!std::filesystem::is_directory(roots.sysDevBlock, error))
        return false;
    const auto entry = roots.sysDevBlock / numberName(drive);
    if (!std::filesystem::exists(entry, error))
        return !error;
    // The kernel removes the block device a moment after it marks the SCSI device.
    const std::string state = firstLine(entry / "device/state");
    return state == "cancel" || state == "deleted";
}

std::optional<std::filesystem::path> findDefaultDrive(const DriveRoots &roots)
{
    std::error_code error;
    const std::filesystem::path link = roots.dev / "cdrom";
    if (std::filesystem::exists(link, error))
        return link;

    const auto number = lowestScsiCdrom(roots.sysBlock);
    if (!number)
        return std::nullopt;
    return roots.dev / ("sr" + std::to_string(*number));
}

} // namespace mci

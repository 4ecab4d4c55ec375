/*
 * Matches the kernel's mount table against the drive's block devices by device number and unmounts
 * the matches through a DiskService, turning each UnmountOutcome into an MciError.
 */
#include "mci/DriveMounts.h"

#include "mci/MciError.h"

#include <algorithm>

namespace mci {
namespace {

std::uint32_t errorFor(UnmountOutcome outcome)
{
    switch (outcome) {
    case UnmountOutcome::Unmounted:
        return Success;
    case UnmountOutcome::InUse:
        return DiscInUse;
    case UnmountOutcome::NotAuthorized:
        return NotAuthorized;
    case UnmountOutcome::NoService:
        return NoDiskService;
    case UnmountOutcome::Failed:
        break;
    }
    // Failed, and any outcome value not listed, ends as UnmountFailed.
    return UnmountFailed;
}

} // namespace

std::vector<DriveMount> mountsOfDrive(const std::vector<Mount> &table,
                                      const std::vector<BlockDevice> &drive)
{
    std::vector<DriveMount> mounts;
    // Walking the table from its end puts stacked mounts top first: with A then B mounted on one
    // point, B is unmounted before A.
    for (auto mount = table.rbegin(); mount != table.rend(); ++mount) {
        const auto device = std::find_if(drive.begin(), drive.end(), [&](const BlockDevice &d) {
            return d.number == mount->device;
        });
        if (device != drive.end())
            mounts.push_back({device->node, mount->mountPoint});
    }
    return mounts;
}

std::uint32_t unmountAll(const std::vector<DriveMount> &mounts, DiskService &disks)
{
    for (const auto &mount : mounts) {
        const std::uint32_t error = errorFor(disks.unmount(mount.node));
        if (error != Success)
            return error;
    }
    return Success;
}

} // namespace mci

#pragma once

#include <filesystem>

namespace mci {

// How the disk service answered a request to unmount.
enum class UnmountOutcome {
    Unmounted,     // done, or nothing was mounted from the device any more
    InUse,         // a program has a file open on it
    NotAuthorized, // the user may not unmount it
    NoService,     // no disk service, or no system bus to reach it over
    Failed,        // any other failure
};

// The desktop's disk service: it unmounts with the user's rights as the
// desktop grants them, the way the file manager does.
class DiskService
{
public:
    virtual ~DiskService() = default;
    // Unmounts the filesystem on the block device whose node is `device`,
    // never forcibly and without asking the user anything.
    virtual UnmountOutcome unmount(const std::filesystem::path &device) = 0;
};

} // namespace mci

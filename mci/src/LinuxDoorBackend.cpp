/*
 * Carries out door commands on Linux. moveDoor finds the default drive for each command, opens it
 * without moving the tray and checks that it is a block device. It then hands CdromRequests to
 * closeDoor, or, for an open, first has the disk service unmount what the mount table lists for
 * the drive and its partitions. After that it reads the table again before calling openDoor.
 * Descriptor closes the drive on every return.
 */
#include "mci/LinuxDoorBackend.h"

#include "mci/DoorRequests.h"
#include "mci/DriveMounts.h"
#include "mci/MciError.h"
#include "mci/MountTable.h"
#include "mci/UDisks2Service.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mci {
namespace {

// Closes the descriptor on every path out of `moveDoor`.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int openWithoutMovingTray(const char *path)
{
    // O_NONBLOCK: opening a drive without it may close an open tray by itself.
    int fd;
    // An open cut short by a signal is retried; other errors are left in errno for errorFromErrno.
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool anyMounted(const std::vector<Mount> &table, const std::vector<BlockDevice> &devices)
{
    return !mountsOfDrive(table, devices).empty();
}

// The Linux CD-ROM interface's requests on the drive's descriptor.
class CdromRequests : public DoorRequests
{
public:
    CdromRequests(int fd, dev_t drive, const std::vector<BlockDevice> &devices,
                  const DriveRoots &roots)
        : m_fd(fd), m_drive(drive), m_devices(devices), m_roots(roots)
    {
    }

    int unlock() override { return ::ioctl(m_fd, CDROM_LOCKDOOR, 0); }
    int eject() override { return ::ioctl(m_fd, CDROMEJECT, 0); }
    int closeTray() override { return ::ioctl(m_fd, CDROMCLOSETRAY, 0); }
    bool driveGone() override { return driveHasLeft(m_drive, m_roots); }
    bool mounted() override
    {
        const auto table = readMountTable(m_roots.mountInfo);
        // An unreadable table counts as mounted, so openDoor keeps the eject's result and does not
        // retry it.
        return !table || anyMounted(*table, m_devices);
    }
    void pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }

private:
    int m_fd;
    dev_t m_drive;
    // These are references to moveDoor's locals and m_roots, so the object must not outlive the
    // call that made it.
    const std::vector<BlockDevice> &m_devices;
    const DriveRoots &m_roots;
};

} // namespace

LinuxDoorBackend::LinuxDoorBackend(DriveRoots roots)
    : m_roots(std::move(roots)), m_ownDisks(std::make_unique<UDisks2Service>()),
      m_disks(*m_ownDisks)
{
}

// m_ownDisks stays empty here; m_disks refers to the caller's service.
LinuxDoorBackend::LinuxDoorBackend(DriveRoots roots, DiskService &disks)
    : m_roots(std::move(roots)), m_disks(disks)
{
}

LinuxDoorBackend::~LinuxDoorBackend() = default;

std::uint32_t LinuxDoorBackend::moveDoor(DoorAction action)
{
    const auto drive = findDefaultDrive(m_roots);
    if (!drive)
        return NoDrive;

    const Descriptor fd(openWithoutMovingTray(drive->c_str()));
    if (fd.get() < 0)
        return errorFromErrno(errno);

    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return DriveError;
    if (!S_ISBLK(status.st_mode))
        return NotADrive;

    // A close asks nothing of what is mounted: no partitions to look up.
    const auto devices = action == DoorAction::Close
                             ? std::vector<BlockDevice>{}
                             : driveAndPartitions(status.st_rdev, *drive, m_roots);
    CdromRequests requests(fd.get(), status.st_rdev, devices, m_roots);
    if (action == DoorAction::Close)
        return closeDoor(requests);
    // Unlocking under a mounted filesystem would let the disc go with it.
    if (const std::uint32_t error = releaseMounts(devices); error != Success)
        return error;
    return openDoor(requests);
}

std::uint32_t LinuxDoorBackend::releaseMounts(const std::vector<BlockDevice> &devices)
{
    const auto table = readMountTable(m_roots.mountInfo);
    // An unreadable table could hide a mount, so the open stops here rather than unlock under it.
    if (!table)
        return DriveError;
    const auto mounts = mountsOfDrive(*table, devices);
    if (mounts.empty())
        return Success;

    if (const std::uint32_t error = unmountAll(mounts, m_disks); error != Success)
        return error;
    // The service said yes to each; the table is what counts.
    const auto after = readMountTable(m_roots.mountInfo);
    if (!after)
        return DriveError;
    // Every unmount reported success but the table still lists a device of the drive:
    // UnmountFailed.
    return anyMounted(*after, devices) ? UnmountFailed : Success;
}

} // namespace mci

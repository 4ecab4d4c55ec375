#include "mci/LinuxDoorBackend.h"

#include "mci/DriveMounts.h"
#include "mci/MciError.h"
#include "mci/MountTable.h"
#include "mci/UDisks2Service.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mci {
namespace {

std::uint32_t errorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return NoDrive;
    case EACCES:
    case EPERM:
    case EROFS:
        return AccessDenied;
    case EBUSY:
        return DriveBusy;
    default: // ENOSYS (a tray that cannot move), ENOTTY (no CD-ROM), EIO, ...
        return DriveError;
    }
}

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
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A tray request's answer. The kernel sends a SCSI-driven drive's request
// straight to the drive, whoever else has it open; a drive that refuses (its
// door locked, as on mount) answers with a positive status and leaves errno
// as it was.
std::uint32_t trayResult(int result)
{
    if (result < 0)
        return errorFromErrno(errno);
    return result > 0 ? DriveBusy : Success;
}

// Releases the door lock that udev sets when a disc comes in (and that a
// program may set with the same request). The kernel refuses it (EBUSY)
// while another program has the drive open, unless the caller is root.
std::uint32_t unlockDoor(int fd)
{
    const int result = ::ioctl(fd, CDROM_LOCKDOOR, 0);
    if (result == 0)
        return Success;
    if (result > 0) // the drive's own refusal
        return UnlockRefused;
    switch (errno) {
    case EBUSY:
        return UnlockRefused;
    case EOPNOTSUPP: // a drive without a lock: nothing holds the tray
    case ENOSYS:
    case ENOTTY: // no CD-ROM at all: the eject's answer says so
    case EINVAL:
        return Success;
    default:
        return errorFromErrno(errno);
    }
}

} // namespace

LinuxDoorBackend::LinuxDoorBackend(DriveRoots roots)
    : m_roots(std::move(roots)), m_ownDisks(std::make_unique<UDisks2Service>()),
      m_disks(*m_ownDisks)
{
}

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

    if (action == DoorAction::Open)
        return open(fd.get(), status.st_rdev, *drive);
    // A lock only keeps a disc in: the kernel and the drive load one whatever
    // the lock, and the lock that udev then sets is what a loaded drive should have.
    return trayResult(::ioctl(fd.get(), CDROMCLOSETRAY, 0));
}

std::uint32_t LinuxDoorBackend::open(int fd, dev_t drive, const std::filesystem::path &drivePath)
{
    // Unlocking under a mounted filesystem would let the disc go with it.
    if (const std::uint32_t error = releaseMounts(drive, drivePath); error != Success)
        return error;
    if (const std::uint32_t error = unlockDoor(fd); error != Success)
        return error;
    return trayResult(::ioctl(fd, CDROMEJECT, 0));
}

std::uint32_t LinuxDoorBackend::releaseMounts(dev_t drive, const std::filesystem::path &drivePath)
{
    const auto devices = driveAndPartitions(drive, drivePath, m_roots);
    const auto table = readMountTable(m_roots.mountInfo);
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
    return mountsOfDrive(*after, devices).empty() ? Success : UnmountFailed;
}

} // namespace mci

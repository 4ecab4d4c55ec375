#include "mci/LinuxDoorBackend.h"

#include "mci/MciError.h"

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

} // namespace

LinuxDoorBackend::LinuxDoorBackend(DriveRoots roots) : m_roots(std::move(roots)) {}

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

    const unsigned long request = action == DoorAction::Open ? CDROMEJECT : CDROMCLOSETRAY;
    const int result = ::ioctl(fd.get(), request, 0);
    if (result < 0)
        return errorFromErrno(errno);
    // A SCSI drive that refuses (its door locked, as on mount) answers with
    // a positive status and leaves errno as it was.
    if (result > 0)
        return DriveBusy;
    return Success;
}

} // namespace mci

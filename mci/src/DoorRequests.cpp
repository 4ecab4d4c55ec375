#include "mci/DoorRequests.h"

#include "mci/MciError.h"

#include <cerrno>
#include <chrono>

namespace mci {
namespace {

// A request's answer, with errno as the request left it.
struct Answer
{
    int result;
    int error;
};

Answer answerOf(int result)
{
    return {result, result < 0 ? errno : 0};
}

// The SCSI result's host byte tells how the way to the drive fared. Two say
// that no drive is there any more, from the moment it is pulled out until
// the kernel has removed it (and sysfs shows it gone): "no connection", as a
// USB drive answers, and "bad target", as a SATA port or a virtual SCSI bus
// answers for a device that left it.
constexpr int hostByte(int result)
{
    return (result >> 16) & 0xff;
}
constexpr int NoConnection = 0x01; // the kernel's DID_NO_CONNECT
constexpr int BadTarget = 0x04;    // DID_BAD_TARGET

bool noDriveThere(int result)
{
    return result > 0 && (hostByte(result) == NoConnection || hostByte(result) == BadTarget);
}

// The drive's own answer to a request it did not carry out, its status.
bool drivesRefusal(int result)
{
    return result > 0 && hostByte(result) == 0;
}

// A failed request's code, unless the drive has gone, which is what the failure is about then.
std::uint32_t failure(DoorRequests &drive, const Answer &answer, std::uint32_t code)
{
    if (code == NoDrive || noDriveThere(answer.result))
        return NoDrive;
    return drive.driveGone() ? NoDrive : code;
}

// The kernel sends a SCSI-driven drive's tray request straight to the drive,
// whoever else has it open; a drive that refuses (its door locked, as on
// mount) answers with a positive status and leaves errno as it was.
std::uint32_t trayResult(DoorRequests &drive, const Answer &answer)
{
    if (answer.result == 0)
        return Success;
    return failure(drive, answer, answer.result > 0 ? DriveBusy : errorFromErrno(answer.error));
}

// Releases the door lock that udev sets when a disc comes in (and that a
// program may set with the same request). The kernel refuses it (EBUSY)
// while another program has the drive open, unless the caller is root.
std::uint32_t unlockResult(DoorRequests &drive, const Answer &answer)
{
    if (answer.result == 0)
        return Success;
    if (answer.result > 0) // the drive's own refusal
        return failure(drive, answer, UnlockRefused);
    switch (answer.error) {
    case EBUSY:
        return failure(drive, answer, UnlockRefused);
    case EOPNOTSUPP: // a drive without a lock: nothing holds the tray
    case ENOSYS:
    case ENOTTY: // no CD-ROM at all: the eject's answer says so
    case EINVAL:
        return Success;
    default:
        return failure(drive, answer, errorFromErrno(answer.error));
    }
}

// The kernel refuses the release (EBUSY) to anyone but root while another
// program has the drive open, and udev and the disk service have it open
// for a moment after a disc comes in, to look at it (udev locks the door as
// it does). Their look ends by itself, so the release is asked again until
// they let go; a program that keeps the drive open keeps the refusal, after
// a wait long enough for a drive to spin a new disc up and be read.
constexpr auto ReleasePause = std::chrono::milliseconds(50);
constexpr int ReleaseAttempts = 100; // 5 s of pauses

std::uint32_t release(DoorRequests &drive)
{
    for (int attempt = 1;; ++attempt) {
        const Answer answer = answerOf(drive.unlock());
        const bool othersHaveIt = answer.result < 0 && answer.error == EBUSY;
        if (!othersHaveIt || attempt == ReleaseAttempts)
            return unlockResult(drive, answer);
        drive.pause(ReleasePause);
    }
}

// udev locks the door when it finds a new disc, as a close just loaded, and
// that lock can come between the release and the eject, which the drive then
// refuses. It locks once for each disc it finds, so one more release undoes
// it; a drive that refuses again is held by something else, and that refusal
// stands. (Keeping the drive to ourselves instead, with an exclusive open,
// would be refused while any other program holds it so, and keeps out no
// lock from a program that opens it without.)
constexpr int EjectAttempts = 2;

} // namespace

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

std::uint32_t openDoor(DoorRequests &drive)
{
    for (int attempt = 1;; ++attempt) {
        if (const std::uint32_t error = release(drive); error != Success)
            return error;
        const Answer ejected = answerOf(drive.eject());
        const std::uint32_t result = trayResult(drive, ejected);
        // Only the drive's refusal of the eject says that a lock came in
        // after the release; a mount that came in since keeps its lock.
        const bool relocked = result == DriveBusy && drivesRefusal(ejected.result);
        if (!relocked || attempt == EjectAttempts || drive.mounted())
            return result;
    }
}

std::uint32_t closeDoor(DoorRequests &drive)
{
    return trayResult(drive, answerOf(drive.closeTray()));
}

} // namespace mci

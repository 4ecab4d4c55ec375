#pragma once

#include <chrono>
#include <cstdint>

namespace mci {

// A drive's door requests, on a descriptor open on it. Each answers as the
// kernel answers the request: 0 when done, -1 with errno set, or a positive
// SCSI result when the drive, or the way to it, did not carry it out.
class DoorRequests
{
public:
    virtual ~DoorRequests() = default;

    virtual int unlock() = 0;
    virtual int eject() = 0;
    virtual int closeTray() = 0;
    // Whether the drive has left the system (pulled out, switched off) since it was opened.
    virtual bool driveGone() = 0;
    // Whether anything of the drive is mounted, or the mount table cannot be read.
    virtual bool mounted() = 0;
    // Lets the others who have the drive open go on for that long.
    virtual void pause(std::chrono::milliseconds time) = 0;
};

// Releases the door lock and ejects, with nothing of the drive mounted.
// Returns an `MciError`.
std::uint32_t openDoor(DoorRequests &drive);

// Closes the tray. A lock only keeps a disc in: the kernel and the drive load
// one whatever the lock. Returns an `MciError`.
std::uint32_t closeDoor(DoorRequests &drive);

// The code of a failed system call on the drive, by its errno.
std::uint32_t errorFromErrno(int error);

} // namespace mci

#pragma once

#include <cstdint>

namespace mci {

// The call's results. Every failure has a code of its own.
enum MciError : std::uint32_t {
    Success = 0,

    // The command string was not understood; no device was touched.
    UnrecognizedCommand = 1, // null, empty, or a verb other than "set"
    MissingDevice = 2,       // "set" and nothing more
    UnknownDevice = 3,       // a device other than "cdaudio"
    MissingParameter = 4,    // "door" missing, or "door" without "open"/"closed"
    UnknownKeyword = 5,      // a word where "door", "open" or "closed" belongs
    ExtraText = 6,           // anything after the command (and its "wait")

    // The command was understood; the drive did not do it.
    NoDrive = 10,      // no optical drive on this system, or it left during the call
    NotADrive = 11,    // the default drive's name is no block device
    AccessDenied = 12, // the user may not open or move the drive
    // The drive itself refused to move its tray, as it does while its door is
    // locked. Today's drives (IDE through libata, SATA, USB, virtio) are all
    // driven as SCSI devices: the kernel hands the eject or close-tray
    // request straight to the drive, and another program that has the drive
    // open does not stop it. A "busy" (EBUSY) from the kernel, for opening the
    // drive or for the tray request, gives this code too; for the tray request
    // only CD-ROM drivers outside SCSI answer so, while another program has
    // the drive open.
    DriveBusy = 13,
    DriveError = 14, // any other failure of the drive

    // The disc is mounted, and opening takes unmounting it first. Each refusal
    // leaves the disc mounted and the tray where it was.
    DiscInUse = 15,     // the disk service did not unmount: a program has a file open on the disc
    NotAuthorized = 16, // the disk service may not unmount it for this user (polkit said no)
    NoDiskService = 17, // no disk service (udisks2) on the system bus, or no system bus
    UnmountFailed = 18, // the disk service failed otherwise, or the disc is still mounted after it
    // Nothing is mounted, but the door lock stays: the drive refused to release
    // it, or the kernel did, as it does for anyone but root (CAP_SYS_ADMIN)
    // while another program has the drive open (and that program still had it
    // after a wait of a few seconds).
    UnlockRefused = 19,
};

} // namespace mci

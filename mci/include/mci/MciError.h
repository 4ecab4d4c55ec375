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
    NoDrive = 10,      // no optical drive on this system
    NotADrive = 11,    // the default drive's name is no block device
    AccessDenied = 12, // the user may not open or move the drive
    DriveBusy = 13,    // a mounted disc, or the door locked by another program
    DriveError = 14,   // any other failure of the drive
};

} // namespace mci

#pragma once

#include "mci/DoorBackend.h"

#include <memory>

namespace mci {

// The backend behind the process-wide queue (ProcessDoorQueue.h), made once,
// with the queue, on the first command; never null.
//
// Defined once per program: the real drive in the program's build
// (kelsor_mci_real_drive, src/RealDriveChoice.cpp), a recorder in the tests'
// build (kelsor_recording_door, tests/support/RecordingDrive.cpp). Both are
// object libraries, so that a program with no definition or with two does
// not link.
std::unique_ptr<DoorBackend> makeProcessDoorBackend();

} // namespace mci

#pragma once

#include "mci/DoorBackend.h"

namespace mci {

class DoorCommandQueue;

// What the process-wide command-string call moves. Each program links one
// definition: the door layer's own (kelsor_mci) moves the default optical
// drive; a test build may put a recorder in its place, behind the same queue.
DoorBackend &defaultDoorBackend();

// The queue in front of it that carries every command of the process, made
// on first use.
DoorCommandQueue &defaultDoorQueue();

} // namespace mci

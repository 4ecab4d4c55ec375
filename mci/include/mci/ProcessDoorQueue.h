#pragma once

namespace mci {

class DoorCommandQueue;

// The queue that carries every door command of the process, in front of the
// backend the program chose (DoorBackendChoice.h); made on first use.
DoorCommandQueue &processDoorQueue();

} // namespace mci

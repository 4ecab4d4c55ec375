#include "mci/ProcessDoorQueue.h"

#include "mci/DoorBackendChoice.h"
#include "mci/DoorCommandQueue.h"
#include "mci/MciCommand.h"

#include <memory>

namespace mci {
namespace {

// The queue is made after the backend it refers to, and so destroyed before
// it; its destructor carries out what is still queued, even in a program that
// never calls mciFinishCommands.
struct ProcessDoor
{
    std::unique_ptr<DoorBackend> backend = makeProcessDoorBackend();
    DoorCommandQueue queue{*backend};
};

} // namespace

DoorCommandQueue &processDoorQueue()
{
    static ProcessDoor door;
    return door.queue;
}

} // namespace mci

void mciFinishCommands()
{
    mci::processDoorQueue().finish();
}

bool mciFinishCommandsBy(std::chrono::steady_clock::time_point deadline)
{
    return mci::processDoorQueue().finishBy(deadline);
}

#include "mci/DefaultDoor.h"
#include "mci/DoorCommandQueue.h"
#include "mci/MciCommand.h"

namespace mci {

DoorCommandQueue &defaultDoorQueue()
{
    // Made after the backend it refers to, and so destroyed before it; its
    // destructor carries out what is still queued, even in a program that
    // never calls mciFinishCommands.
    static DoorCommandQueue queue(defaultDoorBackend());
    return queue;
}

} // namespace mci

void mciFinishCommands()
{
    mci::defaultDoorQueue().finish();
}

bool mciFinishCommandsBy(std::chrono::steady_clock::time_point deadline)
{
    return mci::defaultDoorQueue().finishBy(deadline);
}

#include "mci/DefaultDoor.h"
#include "mci/LinuxDoorBackend.h"

namespace mci {

DoorBackend &defaultDoorBackend()
{
    // It finds the default drive anew for each command: drives come and go
    // while the program runs.
    static LinuxDoorBackend door;
    return door;
}

} // namespace mci

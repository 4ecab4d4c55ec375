#include "mci/DoorBackendChoice.h"
#include "mci/LinuxDoorBackend.h"

namespace mci {

// The program's door: the default optical drive, found anew for each command,
// as drives come and go while the program runs.
std::unique_ptr<DoorBackend> makeProcessDoorBackend()
{
    return std::make_unique<LinuxDoorBackend>();
}

} // namespace mci

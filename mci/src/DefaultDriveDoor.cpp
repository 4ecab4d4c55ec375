#include "mci/DefaultDoor.h"
#include "mci/LinuxDoorBackend.h"

namespace mci {
namespace {

// Each command finds the default drive anew: drives come and go while the
// program runs.
class DefaultDriveDoor : public DoorBackend
{
public:
    std::uint32_t moveDoor(DoorAction action) override
    {
        LinuxDoorBackend drive;
        return drive.moveDoor(action);
    }
};

} // namespace

DoorBackend &defaultDoorBackend()
{
    static DefaultDriveDoor door;
    return door;
}

} // namespace mci

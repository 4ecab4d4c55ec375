#pragma once

#include "mci/DiskService.h"

#include <string_view>

namespace mci {

// udisks2 on the system bus, reached through sd-bus. Each request opens a
// connection of its own, so the door layer talks to the bus only when a
// disc is mounted, and from whichever thread carries the command.
class UDisks2Service : public DiskService
{
public:
    UnmountOutcome unmount(const std::filesystem::path &device) override;
};

// What a D-Bus error that udisks2 or the bus answered with means for an unmount.
UnmountOutcome unmountOutcomeFor(std::string_view errorName);

} // namespace mci

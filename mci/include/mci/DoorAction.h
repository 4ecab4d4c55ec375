#pragma once

namespace mci {

// What a door command asks of the tray.
enum class DoorAction { Open, Close };

} // namespace mci

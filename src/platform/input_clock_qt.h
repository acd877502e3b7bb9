#pragma once

#include <cstdint>
#include <optional>

namespace zz::platform {

// What the desktop's clock of input events reads now, in ms: the stamp a key pressed now gets
// (QInputEvent::timestamp). None where the desktop cannot be asked (no X server; Wayland and
// Windows tell their clock only through the events). Called on the GUI thread; on X it takes a
// round trip to the server over a connection of its own, made at the first call.
std::optional<std::uint64_t> input_stamp_now();

}  // namespace zz::platform

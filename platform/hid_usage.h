// What HID usages tell every system alike.
#pragma once

#include <cstdint>

namespace platform {

// Windows keeps the top-level collections of pointers, mice, keyboards and
// keypads to itself: a program cannot open them for reading or writing, and
// the listing, the open by location and the monitor rely on that to pass
// them over (Linux's backend keeps them back the same way).
constexpr bool keptBySystem(uint16_t usagePage, uint16_t usage) {
    return usagePage == 0x0001 && (usage == 1 || usage == 2 || usage == 6 || usage == 7);
}

}  // namespace platform

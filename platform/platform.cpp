/*
 * Picks the backend afresh on each os() call.
 */
#include "platform/platform.h"

namespace platform {

namespace {
Platform* installed = nullptr;
}

Platform& os() { return installed != nullptr ? *installed : nativePlatform(); }

// Only the pointer is kept, so the backend must outlive its installation.
void setPlatform(Platform* backend) { installed = backend; }

}  // namespace platform

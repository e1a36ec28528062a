#include "sdk/lock_hooks.h"

#include "common/startup_order.h"
#include "platform/platform.h"
#include "sdk/session_table.h"

namespace {

// The process holds a mutex named "WaitDev" from start to exit; nothing
// acquires it. Created during static initialisation, before any device is
// opened; a second process opens the same object.
struct WaitDev {
    platform::OsHandle handle;
    WaitDev() : handle(platform::os().createMutex("WaitDev")) {}
} waitDev VELTRIX_STARTUP_ORDER(VELTRIX_STARTUP_WAITDEV);

}  // namespace

int32_t cosLockByDevName(const char*) { return 1; }

int32_t cosUnlockByDevName(const char*) { return 1; }

int32_t cosUnlockByHandle(uint32_t hDev) {
    char name[128] = {};
    if (getDevNameFromHdl(hDev, name) == 0) return 0;
    return cosUnlockByDevName(name);
}

#include "sdk/lock_hooks.h"

#include "common/startup_order.h"
#include "platform/platform.h"
#include "sdk/session_table.h"

namespace {

// The process holds a mutex named "WaitDev" from start to exit; nothing
// acquires it. Created during static initialisation, before any device is
// opened; a second process opens the same object. Closed with the other
// static objects: at the process's exit, or when veltrix.dll is unloaded (a
// program that loads and unloads the DLL again and again would gather one
// handle for every load otherwise). Closed by the backend that made it,
// whatever backend is installed by then; that one was complete before this
// object was, so it is destroyed after it.
struct WaitDev {
    platform::Platform& system;
    platform::OsHandle handle;
    WaitDev() : system(platform::os()), handle(system.createMutex("WaitDev")) {}
    ~WaitDev() {
        if (handle != platform::NO_OS_HANDLE) system.closeHandle(handle);
    }
    WaitDev(const WaitDev&) = delete;
    WaitDev& operator=(const WaitDev&) = delete;
} waitDev VELTRIX_STARTUP_ORDER(VELTRIX_STARTUP_WAITDEV);

}  // namespace

int32_t cosLockByDevName(const char*) { return 1; }

int32_t cosUnlockByDevName(const char*) { return 1; }

int32_t cosUnlockByHandle(uint32_t hDev) {
    char name[128] = {};
    if (getDevNameFromHdl(hDev, name) == 0) return 0;
    return cosUnlockByDevName(name);
}

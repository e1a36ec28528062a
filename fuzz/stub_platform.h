// A machine where every operation fails or finds nothing; each fuzz target
// overrides the few operations whose answers come from its input.
#pragma once

#include "platform/platform.h"

namespace fuzzsupport {

using namespace platform;

// Overrides answer with constants and keep no state, so a derived class can replace one operation
// without regard to the rest or to call order.
class StubPlatform : public Platform {
public:
    DevSet hidInterfaceSet() override { return 0; }
    // Ends a walk at its first index, whatever set it is given; the path buffer is left unwritten.
    WalkResult hidInterfacePath(DevSet, uint32_t, char*, uint32_t) override { return WalkResult::NoMore; }
    void releaseDevSet(DevSet) override {}
    // A failed open gives INVALID_OS_HANDLE, as openComPort does, while events, mutexes and the
    // serial map give NO_OS_HANDLE; an override that fails should keep to the same value.
    OsHandle openDevice(const char*, OpenMode) override { return INVALID_OS_HANDLE; }
    bool hidAttributes(OsHandle, HidAttributes*) override { return false; }
    bool hidCaps(OsHandle, HidCaps*) override { return false; }
    // The count is set even on failure, so a caller that reads it after a false return finds 0 and
    // not an uninitialised value.
    bool writeReport(OsHandle, const uint8_t*, uint32_t, uint32_t* written) override {
        *written = 0;
        return false;
    }
    uint32_t readReport(OsHandle, OsHandle, uint8_t*, uint32_t, int32_t) override { return 0; }
    OsHandle createEvent(const char*) override { return NO_OS_HANDLE; }
    OsHandle createMutex(const char*) override { return NO_OS_HANDLE; }
    void closeHandle(OsHandle) override {}
    // Returns at once, so waits between retries cost a fuzz run no time.
    void sleepMs(uint32_t) override {}
    bool hasLocationProperty() override { return false; }
    DevSet usbDeviceSet() override { return 0; }
    WalkResult usbDeviceInstanceId(DevSet, uint32_t, char*, uint32_t) override { return WalkResult::NoMore; }
    bool usbDeviceLocation(DevSet, uint32_t, char*, uint32_t) override { return false; }
    OsHandle openComPort(const char*) override { return INVALID_OS_HANDLE; }
    bool configureComPort(OsHandle, int32_t) override { return false; }
    void setComTimeouts(OsHandle, int32_t) override {}
    void purgeComPort(OsHandle) override {}
    bool comWrite(OsHandle, const uint8_t*, uint32_t, uint32_t* written) override {
        *written = 0;
        return false;
    }
    bool comRead(OsHandle, uint8_t*, uint32_t, uint32_t* got) override {
        *got = 0;
        return false;
    }
    // Neither count nor longest is written; the handle alone tells the caller that there is no
    // map.
    OsHandle serialMapOpen(uint32_t*, uint32_t*) override { return NO_OS_HANDLE; }
    bool serialMapValue(OsHandle, uint32_t, char*, uint32_t, uint8_t*, uint32_t, uint32_t*) override { return false; }
    void serialMapClose(OsHandle) override {}
    // The clock stands still: code that loops until this value advances needs an override to
    // finish.
    int64_t calendarSeconds() override { return 0; }
    uint32_t profileString(const char*, const char*, const char* fallback, char* out, uint32_t size,
                           const char*) override {
        // With no room, not even the terminator may be written.
        if (size == 0) return 0;
        // For any other size the result is an empty, terminated text of length 0; the fallback is
        // not copied, whereas profileInt does return its own.
        out[0] = '\0';
        (void)fallback;
        return 0;
    }
    int32_t profileInt(const char*, const char*, int32_t fallback, const char*) override { return fallback; }
    bool currentDirectory(char*, uint32_t) override { return false; }
    char directorySeparator() const override { return '/'; }
    const char* testConfigPath() override { return ""; }
};

}  // namespace fuzzsupport

// Linux: profile files through our own reader, the current directory, and
// (until hidraw support arrives) a HID bus with no devices on it.
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/posix_serial.h"
#include "platform/posix/profile_file.h"

namespace platform {

namespace {

class PosixPlatform final : public Platform {
public:
    DevSet hidInterfaceSet() override { return 1; }
    WalkResult hidInterfacePath(DevSet, uint32_t, char*, uint32_t) override { return WalkResult::NoMore; }
    void releaseDevSet(DevSet) override {}
    OsHandle openDevice(const char*, OpenMode) override { return INVALID_OS_HANDLE; }
    bool hidAttributes(OsHandle, HidAttributes*) override { return false; }
    bool hidCaps(OsHandle, HidCaps*) override { return false; }
    bool writeReport(OsHandle, const uint8_t*, uint32_t, uint32_t* written) override {
        *written = 0;
        return false;
    }
    uint32_t readReport(OsHandle, OsHandle, uint8_t*, uint32_t, int32_t) override { return 0; }
    // Nothing waits on these here; a distinct non-zero value keeps the
    // callers' "created" checks meaningful.
    OsHandle createEvent(const char*) override { return ++lastToken; }
    OsHandle createMutex(const char*) override { return ++lastToken; }
    void closeHandle(OsHandle handle) override { serial.close(handle); }
    void sleepMs(uint32_t ms) override {
        timespec delay{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&delay, &delay) != 0) {
        }
    }

    bool hasLocationProperty() override { return false; }
    DevSet usbDeviceSet() override { return 0; }
    WalkResult usbDeviceInstanceId(DevSet, uint32_t, char*, uint32_t) override { return WalkResult::NoMore; }
    bool usbDeviceLocation(DevSet, uint32_t, char*, uint32_t) override { return false; }

    OsHandle openComPort(const char* name) override { return serial.open(name); }
    bool configureComPort(OsHandle port, int32_t baud) override { return serial.configure(port, baud); }
    void setComTimeouts(OsHandle port, int32_t readTimeoutMs) override { serial.setTimeouts(port, readTimeoutMs); }
    void purgeComPort(OsHandle port) override { serial.purge(port); }
    bool comWrite(OsHandle port, const uint8_t* data, uint32_t len, uint32_t* written) override {
        return serial.write(port, data, len, written);
    }
    bool comRead(OsHandle port, uint8_t* buffer, uint32_t len, uint32_t* got) override {
        return serial.read(port, buffer, len, got);
    }
    OsHandle serialMapOpen(uint32_t* valueCount, uint32_t* longestName) override {
        return serial.mapOpen(valueCount, longestName);
    }
    bool serialMapValue(OsHandle map, uint32_t index, char* name, uint32_t nameCapacity, uint8_t* data,
                        uint32_t dataCapacity, uint32_t* dataSize) override {
        return serial.mapValue(map, index, name, nameCapacity, data, dataCapacity, dataSize);
    }
    void serialMapClose(OsHandle map) override { serial.mapClose(map); }
    int64_t calendarSeconds() override { return static_cast<int64_t>(time(nullptr)); }

    uint32_t profileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path) override {
        return profileFileString(section, key, fallback, out, size, path);
    }
    int32_t profileInt(const char* section, const char* key, int32_t fallback, const char* path) override {
        return profileFileInt(section, key, fallback, path);
    }
    bool currentDirectory(char* out, uint32_t size) override { return getcwd(out, size) != nullptr; }
    char directorySeparator() const override { return '/'; }
    const char* testConfigPath() override {
        const char* configured = std::getenv("VELTRIX_TEST_CONFIG");
        return configured != nullptr ? configured : "/etc/veltrix/dunmarcommtest.ini";
    }

private:
    // Far above any file descriptor, so a token is never mistaken for a port.
    OsHandle lastToken = OsHandle{1} << 30;
    PosixSerial serial;
};

}  // namespace

Platform& nativePlatform() {
    static PosixPlatform posix;
    return posix;
}

}  // namespace platform

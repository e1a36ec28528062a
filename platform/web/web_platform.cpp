// The browser: HID interfaces through WebHID (webhid.js, the pre-js part of
// the module), each operation a promise this thread waits on through
// Asyncify, so the port library's synchronous algorithms run unchanged. No
// serial ports, no USB locations; profile files from the module's own file
// system (none unless a page puts one there), so the built-in defaults apply.
#include <emscripten.h>

#include <cstring>
#include <string>

#include "platform/no_serial_ports.h"
#include "platform/platform.h"
#include "platform/thread_count.h"
#include "platform/posix/profile_file.h"

// The JavaScript halves (C linkage, at file scope as Emscripten wants them).

// The interfaces' count, after a fresh look at the granted devices.
EM_ASYNC_JS(int, webEnumerate, (), { return await Module.webhid.enumerate(); });

// Interface `index`'s description as "path\nname\nvid\npid\nusagePage\nusage\nin\nout\nfeature"
// in `out`; 0 past the last one, else the length written (its zero excluded),
// -1 when `capacity` is too small.
EM_JS(int, webDescribe, (int index, char* out, int capacity), {
    const hid = Module.webhid.describe(index);
    if (!hid) return 0;
    // (No escapes in here: Emscripten 3.1.6 carries this text unescaped.)
    const newline = String.fromCharCode(10);
    const text = [hid.path, hid.name.split(newline).join(" "), hid.vid, hid.pid, hid.usagePage, hid.usage, hid.input,
                  hid.output, hid.feature].join(newline);
    if (lengthBytesUTF8(text) + 1 > capacity) return -1;
    stringToUTF8(text, out, capacity);
    return lengthBytesUTF8(text);
});

EM_ASYNC_JS(int, webOpen, (const char* path, int probe), {
    return await Module.webhid.open(UTF8ToString(path), probe !== 0);
});

// vid, pid, input and output report lengths into `out[4]`; 0 for a handle not ours.
EM_JS(int, webCaps, (int handle, int* out), {
    const caps = Module.webhid.caps(handle);
    if (!caps) return 0;
    HEAP32[out >> 2] = caps.vid;
    HEAP32[(out >> 2) + 1] = caps.pid;
    HEAP32[(out >> 2) + 2] = caps.input;
    HEAP32[(out >> 2) + 3] = caps.output;
    return 1;
});

EM_ASYNC_JS(int, webWrite, (int handle, const uint8_t* bytes, int len), {
    return (await Module.webhid.write(handle, HEAPU8.slice(bytes, bytes + len))) ? 1 : 0;
});

// The next input report (its ID first) into `out`, cut or padded with zeros
// to `len`; 0 when none came within `waitMs`.
EM_ASYNC_JS(int, webRead, (int handle, uint8_t* out, int len, int waitMs), {
    const report = await Module.webhid.read(handle, waitMs);
    if (!report) return 0;
    HEAPU8.fill(0, out, out + len);
    HEAPU8.set(report.subarray(0, len), out);
    return len;
});

EM_ASYNC_JS(void, webClose, (int handle), { await Module.webhid.close(handle); });

EM_ASYNC_JS(void, webSleep, (int ms), { await new Promise((resolve) => setTimeout(resolve, ms)); });

EM_JS(double, webNowSeconds, (), { return Date.now() / 1000; });

namespace platform {

namespace {

class WebPlatform final : public NoSerialPorts {
public:
    DevSet hidInterfaceSet() override {
        count_ = static_cast<uint32_t>(webEnumerate());
        return ++lastSet_;
    }
    WalkResult hidInterfacePath(DevSet set, uint32_t index, char* path, uint32_t capacity) override {
        Description hid;
        const WalkResult walked = describe(set, index, &hid);
        if (walked != WalkResult::Ok) return walked;
        if (hid.path.size() >= capacity) return WalkResult::Failed;
        hid.path.copy(path, hid.path.size());
        path[hid.path.size()] = '\0';
        return WalkResult::Ok;
    }
    WalkResult describeHidInterface(DevSet set, uint32_t index, veltrix_hid_interface* info) override {
        Description hid;
        const WalkResult walked = describe(set, index, &hid);
        if (walked != WalkResult::Ok) return walked;
        *info = veltrix_hid_interface{};
        if (hid.path.size() >= sizeof info->path) return WalkResult::Ok;
        hid.path.copy(info->path, hid.path.size());
        hid.name.copy(info->name, sizeof info->name - 1);
        info->vid = hid.numbers[0];
        info->pid = hid.numbers[1];
        info->usage_page = hid.numbers[2];
        info->usage = hid.numbers[3];
        info->input_report_length = hid.numbers[4];
        info->output_report_length = hid.numbers[5];
        info->feature_report_length = hid.numbers[6];
        info->described = 1;
        // The browser gave this page the device: it may open it.
        info->openable = 1;
        return WalkResult::Ok;
    }
    void releaseDevSet(DevSet) override {}
    OsHandle openDevice(const char* path, OpenMode mode) override {
        const int handle = webOpen(path, mode == OpenMode::Probe ? 1 : 0);
        return handle == 0 ? INVALID_OS_HANDLE : static_cast<OsHandle>(handle);
    }
    bool hidAttributes(OsHandle device, HidAttributes* attributes) override {
        int caps[4];
        if (webCaps(static_cast<int>(device), caps) == 0) return false;
        // WebHID does not give the device's release number.
        *attributes = HidAttributes{static_cast<uint16_t>(caps[0]), static_cast<uint16_t>(caps[1]), 0};
        return true;
    }
    bool hidCaps(OsHandle device, HidCaps* caps) override {
        int numbers[4];
        if (webCaps(static_cast<int>(device), numbers) == 0) return false;
        *caps = HidCaps{static_cast<uint16_t>(numbers[2]), static_cast<uint16_t>(numbers[3])};
        return true;
    }
    bool writeReport(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) override {
        const bool sent = webWrite(static_cast<int>(device), report, static_cast<int>(len)) != 0;
        *written = sent ? len : 0;
        return sent;
    }
    uint32_t readReport(OsHandle device, OsHandle, uint8_t* report, uint32_t len, int32_t waitMs) override {
        return static_cast<uint32_t>(webRead(static_cast<int>(device), report, static_cast<int>(len), waitMs));
    }
    // Nothing waits on these here; distinct non-zero values keep the callers'
    // "created" checks meaningful.
    OsHandle createEvent(const char*) override { return ++lastToken_; }
    OsHandle createMutex(const char*) override { return ++lastToken_; }
    void closeHandle(OsHandle handle) override {
        if (handle != INVALID_OS_HANDLE && handle < FIRST_TOKEN) webClose(static_cast<int>(handle));
    }
    void sleepMs(uint32_t ms) override { webSleep(static_cast<int>(ms)); }

    bool hasLocationProperty() override { return false; }
    DevSet usbDeviceSet() override { return 0; }
    WalkResult usbDeviceInstanceId(DevSet, uint32_t, char*, uint32_t) override { return WalkResult::NoMore; }
    bool usbDeviceLocation(DevSet, uint32_t, char*, uint32_t) override { return false; }

    int64_t calendarSeconds() override { return static_cast<int64_t>(webNowSeconds()); }

    uint32_t profileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path) override {
        return profileFileString(section, key, fallback, out, size, path);
    }
    int32_t profileInt(const char* section, const char* key, int32_t fallback, const char* path) override {
        return profileFileInt(section, key, fallback, path);
    }
    bool currentDirectory(char* out, uint32_t size) override {
        if (size < 2) return false;
        std::strcpy(out, "/");
        return true;
    }
    char directorySeparator() const override { return '/'; }
    const char* testConfigPath() override { return "/veltrix/dunmarcommtest.ini"; }

private:
    // Event and mutex tokens count from here, above any device handle.
    static constexpr OsHandle FIRST_TOKEN = 0x40000000;

    struct Description {
        std::string path;
        std::string name;
        uint16_t numbers[7] = {};
    };
    // Only the latest set is walked: an older one has nothing left to give.
    WalkResult describe(DevSet set, uint32_t index, Description* hid) {
        if (set != lastSet_ || index >= count_) return WalkResult::NoMore;
        char text[DEV_NAME_CHARS + 512];
        const int written = webDescribe(static_cast<int>(index), text, sizeof text);
        if (written <= 0) return written == 0 ? WalkResult::NoMore : WalkResult::Failed;
        std::string fields[9];
        size_t field = 0;
        for (const char* c = text; *c != '\0' && field < 9; ++c) {
            if (*c == '\n')
                ++field;
            else
                fields[field] += *c;
        }
        hid->path = fields[0];
        hid->name = fields[1];
        for (int i = 0; i < 7; ++i) hid->numbers[i] = static_cast<uint16_t>(std::stoul("0" + fields[2 + i]));
        return WalkResult::Ok;
    }

    DevSet lastSet_ = 0;
    uint32_t count_ = 0;
    OsHandle lastToken_ = FIRST_TOKEN;
};

}  // namespace

Platform& nativePlatform() {
    static WebPlatform platform;
    return platform;
}

// The module is built without threads: the page's one thread is all there is.
bool mayHaveOtherThreads() { return false; }

}  // namespace platform

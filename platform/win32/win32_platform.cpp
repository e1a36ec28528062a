// Windows: SetupAPI and HID.DLL for the HID interfaces, kernel32 for files,
// overlapped reads, events and mutexes, the profile functions, and the device
// location property looked up at run time.
#include <windows.h>

// clang-format off
#include <setupapi.h>
#include <cfgmgr32.h>
#include <initguid.h>
#include <devpkey.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/thread_count.h"
#include "platform/win32/win32_text.h"

namespace platform {

namespace {

// How long a report wait sleeps before it looks at its read again.
constexpr ULONGLONG SHARED_EVENT_SLICE_MS = 50;

using GetDevicePropertyW = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, DWORD,
                                         PDWORD, DWORD);

HANDLE asHandle(OsHandle handle) { return reinterpret_cast<HANDLE>(handle); }
OsHandle asOsHandle(HANDLE handle) { return reinterpret_cast<OsHandle>(handle); }
HDEVINFO asDevInfo(DevSet set) { return reinterpret_cast<HDEVINFO>(set); }

DevSet devSetOf(HDEVINFO info) { return info == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<DevSet>(info); }

// Looked up in the already loaded SetupAPI, since older systems lack it.
GetDevicePropertyW devicePropertyFunction() {
    HMODULE setupapi = GetModuleHandleA("Setupapi.dll");
    if (setupapi == nullptr) return nullptr;
    return reinterpret_cast<GetDevicePropertyW>(
        reinterpret_cast<void*>(GetProcAddress(setupapi, "SetupDiGetDevicePropertyW")));
}

// Paths and texts above the seam are UTF-8; the system is asked in UTF-16,
// so a folder whose name the ANSI code page cannot spell is still found. Null
// stays null (the profile functions give it a meaning of its own).
class Utf16 {
public:
    explicit Utf16(const char* text) : null_(text == nullptr) {
        if (null_) return;
        const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        if (units <= 1) return;
        text_.resize(static_cast<size_t>(units));
        MultiByteToWideChar(CP_UTF8, 0, text, -1, text_.data(), units);
        text_.pop_back();
    }
    operator const wchar_t*() const { return null_ ? nullptr : text_.c_str(); }

private:
    std::wstring text_;
    bool null_;
};

bool deviceInfoAt(DevSet set, uint32_t index, SP_DEVINFO_DATA* info) {
    std::memset(info, 0, sizeof *info);
    info->cbSize = sizeof *info;
    return SetupDiEnumDeviceInfo(asDevInfo(set), index, info) != FALSE;
}

class Win32Platform final : public Platform {
public:
    DevSet hidInterfaceSet() override {
        GUID hidGuid;
        HidD_GetHidGuid(&hidGuid);
        return devSetOf(SetupDiGetClassDevsA(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    }

    WalkResult hidInterfacePath(DevSet set, uint32_t index, char* path, uint32_t capacity) override {
        GUID hidGuid;
        HidD_GetHidGuid(&hidGuid);
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(asDevInfo(set), nullptr, &hidGuid, index, &data)) return WalkResult::NoMore;
        DWORD needed = 0;
        SetupDiGetDeviceInterfaceDetailA(asDevInfo(set), &data, nullptr, 0, &needed, nullptr);
        alignas(8) char record[4096];
        if (needed == 0 || needed > sizeof record) return WalkResult::Failed;
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(record);
        detail->cbSize = sizeof *detail;
        if (!SetupDiGetDeviceInterfaceDetailA(asDevInfo(set), &data, detail, needed, nullptr, nullptr))
            return WalkResult::Failed;
        const size_t length = std::strlen(detail->DevicePath);
        if (length + 1 > capacity) return WalkResult::Failed;
        std::memcpy(path, detail->DevicePath, length + 1);
        return WalkResult::Ok;
    }

    WalkResult describeHidInterface(DevSet set, uint32_t index, veltrix_hid_interface* info) override {
        *info = veltrix_hid_interface{};
        const WalkResult walk = hidInterfacePath(set, index, info->path, sizeof info->path);
        if (walk != WalkResult::Ok) return walk;
        // A handle without access rights still answers the HID queries; a
        // keyboard or mouse the system keeps gives no other.
        HANDLE device = CreateFileA(info->path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        info->openable = device != INVALID_HANDLE_VALUE;
        if (device == INVALID_HANDLE_VALUE)
            device = CreateFileA(info->path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) return WalkResult::Ok;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        HIDP_CAPS caps{};
        if (HidD_GetAttributes(device, &attributes) && HidD_GetPreparsedData(device, &preparsed)) {
            if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
                info->vid = attributes.VendorID;
                info->pid = attributes.ProductID;
                info->version = attributes.VersionNumber;
                info->usage_page = caps.UsagePage;
                info->usage = caps.Usage;
                info->input_report_length = caps.InputReportByteLength;
                info->output_report_length = caps.OutputReportByteLength;
                info->feature_report_length = caps.FeatureReportByteLength;
                info->described = 1;
            }
            HidD_FreePreparsedData(preparsed);
        }
        wchar_t name[127] = {};
        if (HidD_GetProductString(device, name, sizeof name - sizeof name[0]))
            WideCharToMultiByte(CP_UTF8, 0, name, -1, info->name, sizeof info->name - 1, nullptr, nullptr);
        CloseHandle(device);
        return WalkResult::Ok;
    }

    void releaseDevSet(DevSet set) override {
        if (set != 0) SetupDiDestroyDeviceInfoList(asDevInfo(set));
    }

    OsHandle openDevice(const char* path, OpenMode mode) override {
        const bool reading = mode != OpenMode::Write;  // a probe opens for reading too
        HANDLE handle = CreateFileA(path, reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, reading ? FILE_FLAG_OVERLAPPED : 0, nullptr);
        return handle == INVALID_HANDLE_VALUE ? INVALID_OS_HANDLE : asOsHandle(handle);
    }

    bool hidAttributes(OsHandle device, HidAttributes* attributes) override {
        HIDD_ATTRIBUTES raw{};
        raw.Size = sizeof raw;
        if (!HidD_GetAttributes(asHandle(device), &raw)) return false;
        *attributes = HidAttributes{raw.VendorID, raw.ProductID, raw.VersionNumber};
        return true;
    }

    bool hidCaps(OsHandle device, HidCaps* caps) override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(asHandle(device), &preparsed)) return false;
        HIDP_CAPS raw{};
        const bool ok = HidP_GetCaps(preparsed, &raw) == HIDP_STATUS_SUCCESS;
        HidD_FreePreparsedData(preparsed);
        if (ok) *caps = HidCaps{raw.InputReportByteLength, raw.OutputReportByteLength};
        return ok;
    }

    bool writeReport(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) override {
        DWORD count = 0;
        const bool ok = WriteFile(asHandle(device), report, len, &count, nullptr) != FALSE;
        *written = count;
        return ok;
    }

    uint32_t readReport(OsHandle device, OsHandle event, uint8_t* report, uint32_t len, int32_t waitMs) override {
        OVERLAPPED overlapped{};
        overlapped.hEvent = asHandle(event);
        DWORD count = 0;
        if (!ReadFile(asHandle(device), report, len, &count, &overlapped) && GetLastError() != ERROR_IO_PENDING)
            return 0;
        // The event is the port's named one, which another open of the same
        // receiver (a session, another process) signals too: only the read's
        // own state says it ended. A receiver pulled out mid-wait ends it
        // with nothing in the buffer, and a report may complete between the
        // time-out and the cancel (it is ours then): its result decides both.
        const HANDLE device_ = asHandle(device);
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMs < 0 ? 0 : waitMs);
        while (!HasOverlappedIoCompleted(&overlapped)) {
            const ULONGLONG now = GetTickCount64();
            if (waitMs >= 0 && now >= deadline) break;
            // In short slices: another open's ResetEvent can swallow our
            // signal, and only the read's own state is sure.
            const DWORD wait = waitMs < 0 ? SHARED_EVENT_SLICE_MS
                                          : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, SHARED_EVENT_SLICE_MS));
            const DWORD woke = WaitForSingleObject(overlapped.hEvent, wait);
            if (woke != WAIT_OBJECT_0 && woke != WAIT_TIMEOUT) break;
            if (woke == WAIT_TIMEOUT) continue;
            // Another reader's report: wait on for ours.
            if (!HasOverlappedIoCompleted(&overlapped)) ResetEvent(overlapped.hEvent);
        }
        if (!HasOverlappedIoCompleted(&overlapped)) {
            CancelIo(device_);
            // The buffer and the OVERLAPPED are the caller's and this frame's:
            // the cancelled read must have ended before they are given back.
            while (!HasOverlappedIoCompleted(&overlapped)) Sleep(1);
        }
        const bool read = GetOverlappedResult(device_, &overlapped, &count, FALSE) != FALSE;
        ResetEvent(overlapped.hEvent);
        // The HID class driver hands out whole reports (a shorter one padded
        // to the input report's length), so any success is a report.
        return read && count > 0 ? len : 0;
    }

    OsHandle createEvent(const char* name) override {
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name);
        return event == nullptr ? NO_OS_HANDLE : asOsHandle(event);
    }

    OsHandle createMutex(const char* name) override {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        return mutex == nullptr ? NO_OS_HANDLE : asOsHandle(mutex);
    }

    void closeHandle(OsHandle handle) override { CloseHandle(asHandle(handle)); }
    void sleepMs(uint32_t ms) override { Sleep(ms); }

    bool hasLocationProperty() override { return devicePropertyFunction() != nullptr; }

    DevSet usbDeviceSet() override {
        return devSetOf(SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
    }

    WalkResult usbDeviceInstanceId(DevSet set, uint32_t index, char* id, uint32_t capacity) override {
        SP_DEVINFO_DATA info;
        if (!deviceInfoAt(set, index, &info)) return WalkResult::NoMore;
        char deviceId[260];
        if (CM_Get_Device_IDA(info.DevInst, deviceId, sizeof deviceId, 0) != CR_SUCCESS) return WalkResult::Failed;
        if (!SetupDiGetDeviceInstanceIdA(asDevInfo(set), &info, id, capacity, nullptr)) return WalkResult::Failed;
        return WalkResult::Ok;
    }

    bool usbDeviceLocation(DevSet set, uint32_t index, char* text, uint32_t capacity) override {
        const GetDevicePropertyW getProperty = devicePropertyFunction();
        SP_DEVINFO_DATA info;
        if (getProperty == nullptr || !deviceInfoAt(set, index, &info)) return false;
        WCHAR location[200] = {};
        DEVPROPTYPE type = 0;
        if (!getProperty(asDevInfo(set), &info, &DEVPKEY_Device_LocationInfo, &type, reinterpret_cast<PBYTE>(location),
                         sizeof location, nullptr, 0))
            return false;
        location[199] = L'\0';
        return WideCharToMultiByte(CP_ACP, 0, location, -1, text, static_cast<int>(capacity), nullptr, nullptr) > 0;
    }

    OsHandle openComPort(const char* name) override {
        HANDLE port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return port == INVALID_HANDLE_VALUE ? INVALID_OS_HANDLE : asOsHandle(port);
    }

    bool configureComPort(OsHandle port, int32_t baud) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(asHandle(port), &dcb)) return false;
        dcb.BaudRate = static_cast<DWORD>(baud);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        return SetCommState(asHandle(port), &dcb) != FALSE;
    }

    void setComTimeouts(OsHandle port, int32_t readTimeoutMs) override {
        COMMTIMEOUTS timeouts{};
        if (GetCommTimeouts(asHandle(port), &timeouts)) {
            timeouts.WriteTotalTimeoutMultiplier = 0;
            timeouts.WriteTotalTimeoutConstant = 0;
            SetCommTimeouts(asHandle(port), &timeouts);
        }
        SetupComm(asHandle(port), 2000, 2000);
        if (GetCommTimeouts(asHandle(port), &timeouts)) {
            timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(readTimeoutMs);
            SetCommTimeouts(asHandle(port), &timeouts);
        }
    }

    void purgeComPort(OsHandle port) override {
        PurgeComm(asHandle(port), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }

    bool comWrite(OsHandle port, const uint8_t* data, uint32_t len, uint32_t* written) override {
        DWORD count = 0;
        const bool ok = WriteFile(asHandle(port), data, len, &count, nullptr) != FALSE;
        *written = count;
        return ok;
    }

    bool comRead(OsHandle port, uint8_t* buffer, uint32_t len, uint32_t* got) override {
        DWORD count = 0;
        const bool ok = ReadFile(asHandle(port), buffer, len, &count, nullptr) != FALSE;
        *got = count;
        return ok;
    }

    OsHandle serialMapOpen(uint32_t* valueCount, uint32_t* longestName) override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return NO_OS_HANDLE;
        DWORD values = 0;
        DWORD longest = 0;
        if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longest, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS) {
            RegCloseKey(key);
            return NO_OS_HANDLE;
        }
        *valueCount = values;
        *longestName = longest;
        return reinterpret_cast<OsHandle>(key);
    }

    bool serialMapValue(OsHandle map, uint32_t index, char* name, uint32_t nameCapacity, uint8_t* data,
                        uint32_t dataCapacity, uint32_t* dataSize) override {
        HKEY key = reinterpret_cast<HKEY>(map);
        DWORD nameLength = nameCapacity;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        DWORD size = dataCapacity;
        if (RegQueryValueExA(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS) return false;
        *dataSize = size;
        return true;
    }

    void serialMapClose(OsHandle map) override { RegCloseKey(reinterpret_cast<HKEY>(map)); }
    int64_t calendarSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }

    // The profile functions and the current directory in UTF-8 (see Utf16).
    // What a value gives back is cut to `size` as GetPrivateProfileStringA
    // cuts it, but never inside a character: the count returned is then the
    // bytes kept, which may fall short of size - 1 (size - 2 for a list).
    uint32_t profileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path) override {
        if (size == 0) return 0;
        // No UTF-16 unit takes fewer bytes in UTF-8: what would fit in `size`
        // bytes fits in `size` units.
        std::wstring value(size, L'\0');
        const DWORD units =
            GetPrivateProfileStringW(Utf16(section), Utf16(key), Utf16(fallback), value.data(), size, Utf16(path));
        // A missing section or key asks for a list: names each ended by a
        // zero, and one more zero after the last.
        const bool list = section == nullptr || key == nullptr;
        const std::string text = utf8(value.data(), static_cast<int>(units) + 1);  // with the final zero
        if (text.empty()) {
            out[0] = '\0';
            return 0;
        }
        const uint32_t room = list ? (size < 2 ? 0 : size - 2) : size - 1;
        uint32_t kept = text.size() <= size ? static_cast<uint32_t>(text.size() - 1) : room;
        while (kept > 0 && kept < text.size() && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
        std::memcpy(out, text.data(), kept);
        out[kept] = '\0';
        if (list && kept + 1 < size) out[kept + 1] = '\0';  // a list always ends in two zeros
        return kept;
    }
    int32_t profileInt(const char* section, const char* key, int32_t fallback, const char* path) override {
        return static_cast<int32_t>(GetPrivateProfileIntW(Utf16(section), Utf16(key), fallback, Utf16(path)));
    }
    bool currentDirectory(char* out, uint32_t size) override {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);  // with its zero
        if (needed == 0 || size == 0) return false;
        std::wstring dir(needed, L'\0');
        const DWORD length = GetCurrentDirectoryW(needed, dir.data());
        if (length == 0 || length >= needed) return false;  // changed in between
        // Fails, writing nothing the caller uses, when the name does not fit.
        return WideCharToMultiByte(CP_UTF8, 0, dir.data(), static_cast<int>(length) + 1, out, static_cast<int>(size),
                                   nullptr, nullptr) > 0;
    }
    char directorySeparator() const override { return '\\'; }
    const char* testConfigPath() override { return "d:\\dunmarcommtest.ini"; }
};

}  // namespace

Platform& nativePlatform() {
    static Win32Platform win32;
    return win32;
}

// Not known cheaply here; the locks are always taken.
bool mayHaveOtherThreads() { return true; }

}  // namespace platform

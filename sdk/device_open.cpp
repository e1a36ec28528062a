// Opening and closing devices into session slots.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/last_error.h"
#include "common/trace.h"
#include "port/dev_options.h"
#include "port/port_config.h"
#include "port/usb_port_comm.h"
#include "sdk/device_api.h"
#include "sdk/lock_hooks.h"
#include "sdk/session_table.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"

namespace {

constexpr int DEV_KIND_RECEIVER = 1;
constexpr int DEV_KIND_SOFTKEY = 12;

bool letterAt(const char* name, size_t length, size_t pos, char lower) {
    return pos < length && std::tolower(static_cast<unsigned char>(name[pos])) == lower;
}

// The hexadecimal number starting at `pos`, kept to 16 bits; false when no
// hex digit stands there.
bool hexAt(const char* name, size_t length, size_t pos, uint16_t* value) {
    if (pos >= length || !std::isxdigit(static_cast<unsigned char>(name[pos]))) return false;
    uint32_t result = 0;
    for (size_t i = pos; i < length && std::isxdigit(static_cast<unsigned char>(name[i])); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(name[i]));
        result = (result << 4) | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    *value = static_cast<uint16_t>(result);
    return true;
}

}  // namespace

bool parseVidPid(const char* name, uint16_t* vid, uint16_t* pid) {
    const size_t length = std::strlen(name);
    uint16_t v = 0;
    uint16_t p = 0;
    if (!letterAt(name, length, 8, 'v') || !letterAt(name, length, 9, 'i') || !letterAt(name, length, 10, 'd') ||
        !hexAt(name, length, 12, &v) || !letterAt(name, length, 17, 'p') || !letterAt(name, length, 18, 'i') ||
        !letterAt(name, length, 19, 'd') || !hexAt(name, length, 21, &p))
        return false;
    *vid = v;
    *pid = p;
    return true;
}

int getFreeUsbPort() {
    for (int slot = 0; slot < USB_DEV_SLOTS; ++slot) {
        const int32_t state = usbDevTable[slot].iUsbPort;
        if (state != slot && state != OPENING_SLOT) return slot;
    }
    return -1;
}

namespace {

// `held` is a slot's record, which keeps a name cut to its field's size:
// `name` is compared as far as the record could hold it.
bool sameDevice(const char* held, const char* name) {
    if (*name == '\0') return true;
    size_t i = 0;
    for (; i < DEV_NAME_CHARS - 1 && held[i] != '\0' && name[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(held[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return i == DEV_NAME_CHARS - 1 || held[i] == name[i];
}

}  // namespace

int ISDevOpen(const char* name) {
    for (int slot = 0; slot < USB_DEV_SLOTS; ++slot) {
        const int32_t state = usbDevTable[slot].iUsbPort;
        if ((state == slot || state == OPENING_SLOT) && sameDevice(usbDevRecords[slot].devName, name)) return slot;
    }
    return -1;
}

namespace {

// A slot for the device name, marked as being opened, with its record
// filled in; -1 when no slot is free or the device is open (or being opened)
// in another session.
int takeSlot(const char* name) {
    const std::lock_guard<std::mutex> hold(sessionTableLock());
    const int slot = getFreeUsbPort();
    if (slot < 0) return -1;
    if (ISDevOpen(name) >= 0) return -1;

    DevRecord& record = usbDevRecords[slot];
    record = DEFAULT_DEV_RECORD;
    record.devKind = std::strstr(name, "qvsoftkey") != nullptr ? DEV_KIND_SOFTKEY : DEV_KIND_RECEIVER;
    record.portIndex = slot;
    std::strncpy(record.devName, name, sizeof record.devName - 1);
    record.devName[sizeof record.devName - 1] = '\0';
    uint16_t vid = 0;
    uint16_t pid = 0;
    if (record.devKind == DEV_KIND_RECEIVER && parseVidPid(name, &vid, &pid)) {
        record.vid = vid;
        record.pid = pid;
    }
    usbDevTable[slot].iUsbPort = OPENING_SLOT;
    return slot;
}

void markSlot(int slot, int32_t state) {
    const std::lock_guard<std::mutex> hold(sessionTableLock());
    usbDevTable[slot].iUsbPort = state;
}

}  // namespace

uint32_t initUsbDev(const char* name) {
    const int slot = takeSlot(name);
    if (slot < 0) {
        VELTRIX_TRACE("open '%s': no free session, or open in another", name);
        return 0;
    }
    // Every line of the open names its session; this one names its device.
    const veltrix::TraceSession traced(slot);
    VELTRIX_TRACE("opening '%s'", name);
    // The open itself (which waits for the device) holds only its own slot.
    UsbDev& dev = usbDevTable[slot];
    const std::lock_guard<std::mutex> session(dev.session);
    if (devOptSetup(&dev.devOpt, &usbDevRecords[slot]) != 0) {
        markSlot(slot, FREE_SLOT);
        return 0;
    }
    dev.link.linkSetup(dev.devOpt);
    if (dev.link.linkf_openDev() != 0) {
        dev.link.linkReset();
        markSlot(slot, FREE_SLOT);
        return 0;
    }
    markSlot(slot, slot);
    return usbDevHandle(slot);
}

int cosFreeUsbDev(uint32_t hDev) {
    const int slot = getUsbPortByHandle(hDev);
    if (slot < 0) return 0;
    UsbDev* dev = &usbDevTable[slot];
    // A transaction under way on the session ends first.
    const std::lock_guard<std::mutex> session(dev->session);
    if (getUsbDev(slot, &dev) == 0) return 0;
    const veltrix::TraceSession traced(slot);
    VELTRIX_TRACE("closed");
    dev->link.linkReset();
    markSlot(slot, FREE_SLOT);
    return 1;
}

int getDevNameFromHdl(uint32_t hDev, char name[128]) {
    const int slot = getUsbPortByHandle(hDev);
    if (slot < 0) return 0;
    const std::lock_guard<std::mutex> hold(sessionTableLock());
    std::strncpy(name, usbDevRecords[slot].devName, 127);
    name[127] = '\0';
    return 1;
}

uint32_t DNM_OpenDeviceA(uint32_t* hDev, uint8_t selector, uint16_t* pid) {
    veltrix::clearFailure();
    if (hDev == nullptr) return RET_SDK_NULL_PORT;
    initUsbDevTable();
    devNameEntry list[DEV_NAME_LIST_MAX];
    std::memset(list, 0, sizeof list);
    const int listed = PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), selector, pid);
    // With two or more receivers the second is taken; with none the empty
    // name lets the port look for the configured identifiers alone.
    const char* name = listed >= 2 ? list[1].devName : list[0].devName;
    VELTRIX_TRACE("open: %d listed, opening '%s'", listed, name);
    return openNamedDevice(hDev, name);
}

uint32_t openNamedDevice(uint32_t* hDev, const char* name) {
    if (hDev == nullptr || name == nullptr) return RET_SDK_NULL_PORT;
    initUsbDevTable();
    cosLockByDevName(name);
    const uint32_t handle = initUsbDev(name);
    if (handle == 0) {
        cosUnlockByDevName(name);
        return RET_SDK_BAD_HANDLE;
    }
    *hDev = handle;
    return RET_DRIVER_OK;
}

uint32_t DNM_OpenDevicePathA(uint32_t* hDev, const char* path, uint16_t* pid) {
    veltrix::clearFailure();
    if (hDev == nullptr || path == nullptr) return RET_SDK_NULL_PORT;
    // Only a device path opens here. A shorter name would reach the port's
    // search by identifiers, which takes whichever receiver it finds: the
    // caller named one device, and gets that one or none.
    uint16_t vid = 0;
    uint16_t named = 0;
    char why[320];
    if (std::strlen(path) < DEV_NAME_PATH_MIN || !parseVidPid(path, &vid, &named)) {
        std::snprintf(why, sizeof why, "%.200s: not a HID device path (as the listing gives them)", path);
        veltrix::noteFailure(why);
        return RET_SDK_BAD_HANDLE;
    }
    if (!isReceiverIds(vid, named)) {
        std::snprintf(why, sizeof why, "%.200s: not a receiver's interface (%04x:%04x is not looked for)", path, vid,
                      named);
        veltrix::noteFailure(why);
        return RET_SDK_BAD_HANDLE;
    }
    const uint32_t status = openNamedDevice(hDev, path);
    if (status != RET_DRIVER_OK) {
        // The transport says why when the system refused (and it has noted
        // it since this call began, whatever an earlier call noted);
        // otherwise the device is not there, or already open in another
        // session.
        if (veltrix::lastFailure()[0] == '\0') {
            std::snprintf(why, sizeof why, "%.200s: no such HID interface, or it is open in another session", path);
            veltrix::noteFailure(why);
        }
        return status;
    }
    if (pid != nullptr) *pid = named;
    return status;
}

uint32_t DNM_GetDevicePathA(uint32_t hDev, char* path, uint32_t size) {
    if (path == nullptr) return RET_SDK_NULL_PORT;
    const int slot = getUsbPortByHandle(hDev);
    if (slot < 0) return RET_SDK_BAD_HANDLE;
    const std::lock_guard<std::mutex> hold(sessionTableLock());
    if (usbDevTable[slot].iUsbPort != slot) return RET_SDK_BAD_HANDLE;
    const char* name = usbDevRecords[slot].devName;
    const size_t length = std::strlen(name);
    if (length + 1 > size) return RET_SDK_BUFFER_SMALL;
    std::memcpy(path, name, length + 1);
    return RET_DRIVER_OK;
}

uint32_t DNM_CloseDevice(uint32_t hDev) {
    veltrix::clearFailure();
    if (hDev == 0) return RET_SDK_BAD_HANDLE;
    cosFreeUsbDev(hDev);
    cosUnlockByHandle(hDev);
    return RET_DRIVER_OK;
}

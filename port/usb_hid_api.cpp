#include "port/usb_hid_api.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

using platform::INVALID_OS_HANDLE;
using platform::NO_OS_HANDLE;
using platform::OpenMode;
using platform::WalkResult;

void closeFile(platform::OsHandle& handle) {
    if (handle == INVALID_OS_HANDLE) return;
    platform::os().closeHandle(handle);
    handle = INVALID_OS_HANDLE;
}

namespace {

// Interface test of an open by interface: any interface for -1; a path
// without an interface part belongs to a single-interface device and passes.
bool interfaceAccepted(const char* path, int mi) {
    if (mi == -1) return true;
    const MiPart part = findMiPart(path);
    if (!part.present) return true;
    if (part.number != 0) return part.number == mi;
    return part.exactlyZeroZero && mi == 0;
}

// Listing filter: "&mi_" at positions 25..28 (m and i in either case), then
// position 30 must be the digit of the interface number. A short path is read
// up to its terminator and no further: one that ends before position 30 with
// the pattern in place has no digit there and does not pass.
bool listingFilterPasses(const char* path, int mi) {
    const size_t len = std::strlen(path);
    const auto at = [&](size_t i) { return i <= len ? path[i] : '\0'; };
    const bool pattern = at(25) == '&' && std::tolower(static_cast<unsigned char>(at(26))) == 'm' &&
                         std::tolower(static_cast<unsigned char>(at(27))) == 'i' && at(28) == '_';
    return !pattern || at(30) == '0' + mi;
}

}  // namespace

MiPart findMiPart(const char* text) {
    const char* mi = std::strstr(text, "mi_");
    if (mi == nullptr) return MiPart{false, 0, false};
    char two[3] = {mi[3], mi[3] != '\0' ? mi[4] : '\0', '\0'};
    return MiPart{true, std::atoi(two), std::strcmp(two, "00") == 0};
}

CUsbHidApi::CUsbHidApi()
    : hWrite(INVALID_OS_HANDLE),
      hRead(INVALID_OS_HANDLE),
      hubNo(0),
      portNo(0),
      detail(detailBuf),
      attributes{},
      caps{},
      hEvent(NO_OS_HANDLE) {
    // Every walk writes the path here before anything reads it; an empty
    // string is enough until then (see the port's `report`).
    detailBuf[0] = '\0';
}

CUsbHidApi::~CUsbHidApi() { closeAll(); }

void CUsbHidApi::closeAll() {
    closeFile(hWrite);
    closeFile(hRead);
    if (hEvent != NO_OS_HANDLE) {
        platform::os().closeHandle(hEvent);
        hEvent = NO_OS_HANDLE;
    }
}

void CUsbHidApi::readDeviceInfo() {
    if (!platform::os().hidAttributes(hRead, &attributes)) attributes = platform::HidAttributes{};
    if (!platform::os().hidCaps(hRead, &caps)) caps = platform::HidCaps{};
}

bool CUsbHidApi::openReadIfIdentified(uint16_t vid, uint16_t pid) {
    platform::Platform& os = platform::os();
    hRead = os.openDevice(detail, OpenMode::ReadOverlapped);
    if (hRead == INVALID_OS_HANDLE) return false;
    // An interface whose attributes cannot be read cannot be told to be ours.
    if (!os.hidAttributes(hRead, &attributes) || attributes.vendorId != vid || attributes.productId != pid) {
        closeFile(hRead);
        return false;
    }
    if (!os.hidCaps(hRead, &caps)) caps = platform::HidCaps{};
    return true;
}

int CUsbHidApi::OpenByInterface(uint16_t vid, uint16_t pid, int mi) {
    platform::Platform& os = platform::os();
    closeAll();
    hEvent = os.createEvent(nullptr);
    if (hEvent == NO_OS_HANDLE) return 0;
    const platform::DevSet set = os.hidInterfaceSet();
    if (set == 0) return 0;

    int found = 0;
    for (uint32_t index = 0;; ++index) {
        const WalkResult walk = os.hidInterfacePath(set, index, detail, DETAIL_PATH_CAPACITY);
        if (walk == WalkResult::NoMore) break;
        if (walk == WalkResult::Failed) continue;
        if (!openReadIfIdentified(vid, pid)) continue;
        if (!interfaceAccepted(detail, mi)) {
            closeFile(hRead);
            continue;
        }
        // A missing write handle still counts as found; the first send then
        // reports the device as not opened.
        hWrite = os.openDevice(detail, OpenMode::Write);
        found = 1;
        break;
    }
    os.releaseDevSet(set);
    return found;
}

int CUsbHidApi::EnumHidDevices(uint16_t vid, uint16_t pid, hidDevEntry* entries, int, int mi) {
    platform::Platform& os = platform::os();
    const platform::DevSet set = os.hidInterfaceSet();
    if (set == 0) return 0;
    const std::vector<hidDevEntry> probed = ProbeHidDevices(set);
    os.releaseDevSet(set);
    return SelectHidDevices(probed, vid, pid, entries, mi);
}

std::vector<hidDevEntry> CUsbHidApi::ProbeHidDevices(platform::DevSet set) {
    platform::Platform& os = platform::os();
    // The listing fetches each detail record into a 1024-byte buffer of its own.
    char path[1024 - 4];
    std::vector<hidDevEntry> probed;
    for (uint32_t index = 0;; ++index) {
        const WalkResult walk = os.hidInterfacePath(set, index, path, sizeof path);
        if (walk == WalkResult::NoMore) break;
        if (walk == WalkResult::Failed) continue;
        // A shortened path would not open the device: such an interface is left out.
        if (std::strlen(path) > HID_RESULT_PATH_MAX) continue;
        const platform::OsHandle probe = os.openDevice(path, OpenMode::Probe);
        if (probe == INVALID_OS_HANDLE) continue;
        const bool known = os.hidAttributes(probe, &attributes);
        os.closeHandle(probe);
        if (!known) continue;
        hidDevEntry entry{};
        std::strcpy(entry.path, path);
        entry.vid = attributes.vendorId;
        entry.pid = attributes.productId;
        probed.push_back(entry);
    }
    return probed;
}

int CUsbHidApi::SelectHidDevices(const std::vector<hidDevEntry>& probed, uint16_t vid, uint16_t pid,
                                 hidDevEntry* entries, int mi) {
    int count = 0;
    for (const hidDevEntry& candidate : probed) {
        if (count == HID_ENUM_MAX) break;
        if ((vid != 0 && candidate.vid != vid) || (pid != 0 && candidate.pid != pid)) continue;
        if (mi >= 0 && !listingFilterPasses(candidate.path, mi)) continue;
        entries[count++] = candidate;
    }
    return count;
}

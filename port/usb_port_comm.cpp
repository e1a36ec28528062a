#include "port/usb_port_comm.h"

#include <cstring>

#include "common/trace.h"
#include "port/port_config.h"
#include "veltrix/ret_codes.h"

using platform::NO_OS_HANDLE;
using platform::OpenMode;

namespace {

// The named event of an open by path is shared by every opener of the device:
// its name is the text between the first and the last '#', with '&' and '#'
// turned into '_'. False when the path has no such part.
bool eventNameOf(const char* path, char* name, size_t size) {
    const char* first = std::strchr(path, '#');
    const char* last = std::strrchr(path, '#');
    if (first == nullptr || first == last || static_cast<size_t>(last - first) > size) return false;
    size_t n = 0;
    for (const char* p = first + 1; p < last; ++p) name[n++] = (*p == '&' || *p == '#') ? '_' : *p;
    name[n] = '\0';
    return true;
}

}  // namespace

CUsbPortComm::CUsbPortComm() : CUsbPortComm(readWorkIds()) {}

// `report` is left as it is: every send clears as much of it as it sends
// before filling it in. Clearing all of it here would write to the whole
// port table (17 of these, some 190 KiB) at the first listing of every run,
// for nothing.
CUsbPortComm::CUsbPortComm(const WorkIds& ids)
    : vid(ids.vid), pid(ids.pid), mi(ids.mi), rxTimeoutMs(0), devName{}, devOption{},
      reportWaitMs(REPORT_WAIT_DEFAULT_MS) {}

CUsbPortComm::~CUsbPortComm() = default;

uint32_t CUsbPortComm::InitialByPort(CUsbPortComm* port, int interfaceNo) {
    if (port == nullptr) return RET_DRIVER_DEV_NOT_EXIST;
    platform::Platform& os = platform::os();
    port->mi = interfaceNo;
    port->rxTimeoutMs = port->devOption.rxTimeoutMs;

    if (std::strlen(port->devName) >= DEV_NAME_PATH_MIN) {
        if (port->OpenByPath(port->devName) != 0) return RET_DRIVER_DEV_NOT_EXIST;
        os.sleepMs(OPEN_SETTLE_MS);
        return RET_DRIVER_OK;
    }

    const DevRecord& record = port->devOption;
    if (record.nPort > 0 && record.hubNo > 0) {
        if (port->hid.writeOpen()) {
            os.sleepMs(OPEN_SETTLE_MS);
            return RET_DRIVER_OK;
        }
        port->reportWaitMs = port->waitFromRecord();
        if (!port->hid.OpenByLocation(port->vid, port->pid, record.hubNo, record.nPort, port->reportWaitMs))
            return RET_DRIVER_DEV_NOT_EXIST;
        os.sleepMs(OPEN_SETTLE_MS);
        return RET_DRIVER_OK;
    }

    if (port->hid.anyOpen()) port->hid.CloseHandles();
    const MiPart part = findMiPart(record.devName);
    const int wanted = part.present ? part.number : interfaceNo;
    port->reportWaitMs = port->waitFromRecord();
    if (port->hid.OpenByInterface(port->vid, port->pid, wanted) != 1) return RET_DRIVER_DEV_NOT_EXIST;
    os.sleepMs(OPEN_SETTLE_MS);
    return RET_DRIVER_OK;
}

uint32_t CUsbPortComm::OpenByPath(const char* path) {
    platform::Platform& os = platform::os();
    if (hid.anyOpen()) hid.CloseHandles();
    reportWaitMs = REPORT_WAIT_BY_PATH_MS;

    if (hid.hEvent != NO_OS_HANDLE) {
        os.closeHandle(hid.hEvent);
        hid.hEvent = NO_OS_HANDLE;
    }
    // A path without an instance part still opens; its event is then private.
    char eventName[256];
    hid.hEvent = os.createEvent(eventNameOf(path, eventName, sizeof eventName - 1) ? eventName : nullptr);
    if (hid.hEvent == NO_OS_HANDLE) return RET_DRIVER_DEV_NOT_EXIST;

    hid.hRead = os.openDevice(path, OpenMode::ReadOverlapped);
    if (!hid.readOpen()) {
        hid.CloseHandles();
        return RET_DRIVER_DEV_NOT_EXIST;
    }
    hid.readDeviceInfo();
    hid.hWrite = os.openDevice(path, OpenMode::Write);
    if (!hid.writeOpen()) {
        hid.CloseHandles();
        return RET_DRIVER_DEV_NOT_EXIST;
    }
    return RET_DRIVER_OK;
}

uint32_t CUsbPortComm::Close(CUsbPortComm* port) {
    // An open by interface may have the read handle without the write one.
    if (port != nullptr && port->hid.anyOpen()) port->hid.CloseHandles();
    return RET_DRIVER_OK;
}

uint32_t CUsbPortComm::Txd(CUsbPortComm* port, const uint8_t* data, int32_t len) {
    if (port == nullptr) return RET_DRIVER_NULLPORT;
    const uint32_t reportLen = port->hid.caps.outputReportByteLength;
    if (!port->hid.writeOpen() || reportLen == 0 || port->hid.caps.inputReportByteLength == 0)
        return RET_DRIVER_DEV_NOT_OPENED;
    if (len <= 0) return RET_DRIVER_OK;
    if (data == nullptr) return RET_DRIVER_SEND_EMPTY;
    // A report that holds only its ID carries nothing, and one longer than
    // our report buffer cannot be built.
    if (reportLen == 1 || reportLen > OUTPUT_REPORT_MAX) return RET_DRIVER_UNSPORT_TYPE;

    int32_t sent = 0;
    while (len - sent > 0) {
        std::memset(port->report, 0, reportLen);
        const int32_t n =
            len - sent < static_cast<int32_t>(reportLen - 1) ? len - sent : static_cast<int32_t>(reportLen - 1);
        std::memcpy(port->report + 1, data + sent, static_cast<size_t>(n));
        uint32_t written = 0;
        if (!platform::os().writeReport(port->hid.hWrite, port->report, reportLen, &written) || written != reportLen)
            return RET_DRIVER_TIMEOUT;
        VELTRIX_TRACE_BYTES("output report", port->devName, port->report, reportLen);
        sent += static_cast<int32_t>(written - 1);
    }
    return RET_DRIVER_OK;
}

uint32_t CUsbPortComm::Rxd(CUsbPortComm* port, uint8_t* packet, uint32_t* packetLen) {
    if (port == nullptr || packet == nullptr || packetLen == nullptr) return RET_DRIVER_NULLPORT;
    *packetLen = 0;
    uint8_t reportBuf[INPUT_REPORT_MAX];  // cleared as far as a report reaches, before each read
    const PkgFormateFn parse = port->devOption.rxdFormate;
    if (parse == nullptr) return RET_DRIVER_NULLPORT;
    const uint32_t reportLen = port->hid.caps.inputReportByteLength;
    if (reportLen > INPUT_REPORT_MAX) return RET_DRIVER_UNSPORT_TYPE;

    // The reset gets the report buffer, not null: a parser handed in by
    // another program may read it.
    std::memset(reportBuf, 0, reportLen);
    parse(reportBuf, 0, packet, packetLen);
    // Bounded: the reports the largest frame needs plus a few idle ones.
    const uint32_t perReport = reportLen > 1 ? reportLen - 1 : 1;
    const uint32_t reportLimit = (RXD_FRAME_MAX + perReport - 1) / perReport + RXD_IDLE_REPORTS_ALLOWED;
    for (uint32_t reports = 0; reports < reportLimit; ++reports) {
        const uint32_t got =
            platform::os().readReport(port->hid.hRead, port->hid.hEvent, reportBuf, reportLen, port->reportWaitMs);
        if (static_cast<int32_t>(got) - 1 <= 0) return RET_DRIVER_TIMEOUT;
        VELTRIX_TRACE_BYTES("input report", port->devName, reportBuf, got);
        const int32_t result = parse(reportBuf + 1, got - 1, packet, packetLen);
        if (result < 0) {
            VELTRIX_TRACE("HID receive: frame refused (%d)", result);
            return RET_DRIVER_FORMAT_ERROR;
        }
        if (result == 0) return RET_DRIVER_OK;
        std::memset(reportBuf, 0, reportLen);
    }
    VELTRIX_TRACE("HID receive: no frame in %u reports", reportLimit);
    return RET_DRIVER_TIMEOUT;
}

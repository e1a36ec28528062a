/*
 * The C entry points through which a session reaches its port object. PORT_GetPortHandle picks the
 * object and loads the record into it; the handle it returns then goes to open, transfer, state
 * and close calls, which look it up again through usbPortOf before using it. In serial mode, open
 * and close act on the one serial line and ignore the handle, while the transfers still need it.
 */
#include "veltrix/port_api.h"

#include <cstring>

#include "common/last_error.h"
#include "port/port_table.h"
#include "port/serial_transport.h"
#include "port/usb_port_comm.h"
#include "veltrix/ret_codes.h"

namespace {

constexpr char SOFT_VERSION[] = "1.0.2";
// No operation writes it: the library offers no error details.
char lastErrorText[1024];

bool serialMode() { return usbMode == 0; }

// What a missing pointer or unknown handle gives: the serial path knows no
// code finer than -1.
int32_t badArgument() { return serialMode() ? RET_SERIAL_FAIL : RET_DRIVER_NULLPORT; }

}  // namespace

extern "C" void* PORT_GetPortHandle(DevRecord* record) {
    if (record == nullptr) return nullptr;
    portTableInit();
    // Serial mode has one port object, which serves every record.
    const uint32_t index = static_cast<uint32_t>(record->portIndex);
    // The unsigned index sends a negative portIndex, like one that is too large, to the shared
    // last slot. Records that land on the same slot share one object, and the latest call's record
    // replaces the earlier one there.
    CUsbPortComm* port = serialMode() ? portTable[0] : portTable[index < PORT_SHARED_INDEX ? index : PORT_SHARED_INDEX];
    // Only the low 16 bits are kept, the width PORT_getState compares with the device's own
    // identifiers.
    port->pid = static_cast<uint16_t>(record->pid);
    port->vid = static_cast<uint16_t>(record->vid);
    port->devOption = *record;
    // A name that does not fit leaves the object's earlier name.
    if (strnlen(record->devName, sizeof record->devName) < sizeof port->devName)
        std::strcpy(port->devName, record->devName);
    return port;
}

extern "C" int32_t PORT_Open(void* hPort) {
    // Cleared before anything can fail, so that a failure noted afterwards belongs to this call.
    veltrix::clearFailure();
    // Serial mode opens the configured COM port; the handle plays no part.
    if (serialMode()) return serialPortObject()->OpenComm(comPort, comBaud) ? RET_DRIVER_OK : RET_SERIAL_FAIL;
    CUsbPortComm* port = usbPortOf(hPort);
    if (port == nullptr) return RET_DRIVER_NULLPORT;
    return static_cast<int32_t>(port->InitialByPort(port, -1));
}

extern "C" int32_t PORT_Close(void* hPort) {
    if (serialMode()) {
        closeSerialLine();
        return RET_DRIVER_OK;
    }
    CUsbPortComm* port = usbPortOf(hPort);
    if (port == nullptr) return RET_DRIVER_NULLPORT;
    port->Close(port);
    return RET_DRIVER_OK;
}

// The count is all or nothing: `len` when Txd returns 0, otherwise 0. A null `sent` is refused
// before anything goes out.
extern "C" int32_t PORT_txd(void* hPort, const uint8_t* data, int32_t len, uint32_t* sent) {
    veltrix::clearFailure();
    if (sent == nullptr) return badArgument();
    *sent = 0;
    CUsbPortComm* port = usbPortOf(hPort);
    if (port == nullptr) return badArgument();
    const int32_t result = static_cast<int32_t>(port->Txd(port, data, len));
    if (result == 0) *sent = static_cast<uint32_t>(len);
    return result;
}

extern "C" int32_t PORT_rxd(void* hPort, uint8_t* buffer, int32_t, uint32_t* received) {
    veltrix::clearFailure();
    if (received == nullptr || buffer == nullptr) return badArgument();
    *received = 0;
    CUsbPortComm* port = usbPortOf(hPort);
    if (port == nullptr) return badArgument();
    return static_cast<int32_t>(port->Rxd(port, buffer, received));
}

// Sends, then reads on the same port. A failed send returns its own code without reading, leaving
// `received` at 0; after a good send the result is that of the read alone.
extern "C" int32_t PORT_rxdAndRxd(void* hPort, const uint8_t* data, int32_t len, uint8_t* buffer, uint32_t* received) {
    veltrix::clearFailure();
    if (received == nullptr || buffer == nullptr) return badArgument();
    *received = 0;
    CUsbPortComm* port = usbPortOf(hPort);
    if (port == nullptr) return badArgument();
    const uint32_t sendResult = port->Txd(port, data, len);
    if (sendResult != 0) return static_cast<int32_t>(sendResult);
    return static_cast<int32_t>(port->Rxd(port, buffer, received));
}

// Gives 1 only when the system, asked about the open read handle, reports the port's own vid and
// pid. A closed port, a failed query and serial mode all give 0.
extern "C" int32_t PORT_getState(void* hPort) {
    if (serialMode()) return 0;
    CUsbPortComm* port = usbPortOf(hPort);
    if (port == nullptr || !port->hid.readOpen()) return 0;
    platform::HidAttributes attributes{};
    if (!platform::os().hidAttributes(port->hid.hRead, &attributes)) return 0;
    return attributes.vendorId == port->vid && attributes.productId == port->pid ? 1 : 0;
}

extern "C" void PORT_GetSoftVersion(char* version) {
    // Copies the terminating zero too, so the caller's buffer needs six bytes for "1.0.2".
    if (version != nullptr) std::memcpy(version, SOFT_VERSION, sizeof SOFT_VERSION);
}

extern "C" const char* PORT_GetLastError(void) { return lastErrorText; }

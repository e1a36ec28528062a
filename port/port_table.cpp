#include "port/port_table.h"

#include "port/port_config.h"
#include "port/serial_transport.h"
#include "port/usb_port_comm.h"

CUsbPortComm* portTable[PORT_TABLE_SIZE];
int usbMode = 1;
int32_t comPort = 0;
int32_t comBaud = 0;

namespace {
bool portTableReady = false;
}

void portTableInit() {
    if (portTableReady) return;
    portTableReady = true;
    const TestConfig test = readTestConfig();
    if (test.serial) {
        usbMode = 0;
        comPort = test.port;
        comBaud = test.baud;
        // Two read calls per read at most, each ending within 1000 ms.
        static CCommPortDrv serial(2, 1000);
        portTable[0] = &serial;
        return;
    }
    usbMode = 1;
    // Created together, each reading the working configuration; destroyed at
    // process exit, which closes their handles.
    static CUsbPortComm usbPorts[PORT_TABLE_SIZE];
    for (int i = 0; i < PORT_TABLE_SIZE; ++i) portTable[i] = &usbPorts[i];
}

CCommPortDrv* serialPortObject() { return usbMode == 0 ? static_cast<CCommPortDrv*>(portTable[0]) : nullptr; }

CUsbPortComm* usbPortOf(void* hPort) {
    if (hPort == nullptr) return nullptr;
    for (CUsbPortComm* port : portTable)
        if (port == hPort) return port;
    return nullptr;
}

#include "port/port_table.h"

#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "common/startup_order.h"
#include "port/port_config.h"
#include "port/serial_transport.h"
#include "port/usb_port_comm.h"

CUsbPortComm* portTable[PORT_TABLE_SIZE];
int usbMode = 1;
int32_t comPort = 0;
int32_t comBaud = 0;

namespace {

bool portTableReady = false;

// Where the port objects live. They are made at the first call that needs
// them (the mode is decided then), but this storage is made before the
// session slots, so at exit it goes after them: a link still open at exit
// closes its port while the port exists.
class PortObjects {
public:
    PortObjects() {}  // dynamic, so it takes its place in the start-up order
    ~PortObjects() {
        for (int i = usbMade_ - 1; i >= 0; --i) usb(i)->~CUsbPortComm();
        if (serialMade_) serial()->~CCommPortDrv();
#if defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer, anything that touches a port after
        // this is reported rather than reading a destroyed object by luck.
        ASAN_POISON_MEMORY_REGION(this, sizeof *this);
#endif
    }
    PortObjects(const PortObjects&) = delete;
    PortObjects& operator=(const PortObjects&) = delete;

    CCommPortDrv* makeSerial() {
        serialMade_ = true;
        // Two read calls per read at most, each ending within 1000 ms.
        return new (serialStorage_) CCommPortDrv(2, 1000);
    }
    // Made together, from one reading of the working configuration.
    void makeUsb() {
        const WorkIds ids = readWorkIds();
        for (; usbMade_ < PORT_TABLE_SIZE; ++usbMade_) new (usbStorage_[usbMade_]) CUsbPortComm(ids);
    }
    CUsbPortComm* usb(int i) { return std::launder(reinterpret_cast<CUsbPortComm*>(usbStorage_[i])); }

private:
    CCommPortDrv* serial() { return std::launder(reinterpret_cast<CCommPortDrv*>(serialStorage_)); }

    alignas(CUsbPortComm) unsigned char usbStorage_[PORT_TABLE_SIZE][sizeof(CUsbPortComm)];
    alignas(CCommPortDrv) unsigned char serialStorage_[sizeof(CCommPortDrv)];
    int usbMade_ = 0;
    bool serialMade_ = false;
};

PortObjects portObjects VELTRIX_STARTUP_ORDER(VELTRIX_STARTUP_PORTS);

}  // namespace

void portTableInit() {
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    if (portTableReady) return;
    portTableReady = true;
    const TestConfig test = readTestConfig();
    if (test.serial) {
        usbMode = 0;
        comPort = test.port;
        comBaud = test.baud;
        portTable[0] = portObjects.makeSerial();
        return;
    }
    usbMode = 1;
    portObjects.makeUsb();
    for (int i = 0; i < PORT_TABLE_SIZE; ++i) portTable[i] = portObjects.usb(i);
}

std::mutex& serialLineLock() {
    static std::mutex lock;
    return lock;
}

CCommPortDrv* serialPortObject() { return usbMode == 0 ? static_cast<CCommPortDrv*>(portTable[0]) : nullptr; }

CUsbPortComm* usbPortOf(void* hPort) {
    if (hPort == nullptr) return nullptr;
    for (CUsbPortComm* port : portTable)
        if (port == hPort) return port;
    return nullptr;
}

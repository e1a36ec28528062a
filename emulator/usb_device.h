// A full-speed USB HID device as its firmware sees the bus: descriptors,
// control requests on endpoint 0 and the interrupt endpoints of each
// interface. No I/O: tavrin-usb carries its transfers over USB/IP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "emulator/hid_function.h"
#include "emulator/receiver_model.h"

namespace emu {

struct UsbIdentity {
    uint16_t vid = 0x2541;
    uint16_t pid = 0x2547;
    uint16_t bcdDevice = 0x0100;
    std::string manufacturer = "Tavrin";
    std::string product = "Tavrin emulated receiver";
    std::string serial = "VX0001";
};

struct SetupPacket {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

class UsbDevice {
public:
    // One interface per kind, numbered in order; the kinds must outlive the device.
    UsbDevice(const UsbIdentity& identity, const std::vector<HidKind>& kinds, ReceiverModel& model);

    // A control transfer. For device-to-host requests `data` receives the
    // answer (cut to the setup's length); for host-to-device ones it holds
    // what came with the request. False: the request is stalled.
    bool control(const SetupPacket& setup, std::vector<uint8_t>& data);

    // Data the host sent to an interrupt OUT endpoint (address without the
    // direction bit). False when no such endpoint exists.
    bool interruptOut(uint8_t endpoint, const uint8_t* data, size_t len);

    // The next report waiting on an interrupt IN endpoint (address with the
    // direction bit), if any.
    bool takeInterruptIn(uint8_t endpoint, std::vector<uint8_t>& out);
    bool hasInterruptIn(uint8_t endpoint) const;
    bool isInterruptIn(uint8_t endpoint) const;

    // Forgets reports not yet taken, as a device does when it is unplugged.
    void dropPendingReports();

    long requests() const;

private:
    struct Interface {
        const HidKind* kind;
        std::unique_ptr<HidFunction> function;
        bool hasOut;
        std::deque<std::vector<uint8_t>> inReports;
        bool reportProtocol;  // boot interfaces: report protocol (the default) or boot protocol
    };
    Interface* interfaceFor(uint16_t index);
    bool standardRequest(const SetupPacket& setup, std::vector<uint8_t>& data);
    bool classRequest(const SetupPacket& setup, std::vector<uint8_t>& data);
    bool descriptor(uint8_t type, uint8_t index, uint16_t wIndex, std::vector<uint8_t>& out) const;
    void outputReport(Interface& iface, uint8_t reportId, const uint8_t* data, size_t len);
    void queueAnswers(Interface& iface);

    UsbIdentity identity_;
    std::vector<Interface> interfaces_;
    std::vector<uint8_t> device_;
    std::vector<uint8_t> configuration_descriptor_;
    uint8_t configuration_ = 0;
};

}  // namespace emu

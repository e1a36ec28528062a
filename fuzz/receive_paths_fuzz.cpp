// The HID and serial receive paths with input reports and serial bytes from
// the input. Checked: a receive that succeeds hands over one whole frame that
// passes the frame check and fits the frame buffer; nothing is read or
// written beyond the buffers (exact sizes, so the sanitizer sees it).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/link_frame.h"
#include "platform/sim/sim_platform.h"
#include "port/serial_transport.h"
#include "port/usb_port_comm.h"
#include "support/forwarding_platform.h"
#include "veltrix/frame_parsers.h"

namespace {

// Reports and serial reads cut from the input, on an otherwise empty
// simulated machine.
class FuzzMachine final : public testsupport::ForwardingPlatform {
public:
    explicit FuzzMachine(FuzzedDataProvider& in) : ForwardingPlatform(sim_), in_(in) {}
    uint32_t readReport(platform::OsHandle, platform::OsHandle, uint8_t* report, uint32_t len, int32_t) override {
        if (in_.remaining_bytes() == 0 || !in_.ConsumeBool()) return 0;
        const std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(len);
        std::memset(report, 0, len);
        if (!bytes.empty()) std::memcpy(report, bytes.data(), bytes.size());
        return len;
    }
    platform::OsHandle openComPort(const char*) override { return 7; }
    bool configureComPort(platform::OsHandle, int32_t) override { return true; }
    bool comRead(platform::OsHandle, uint8_t* buffer, uint32_t len, uint32_t* got) override {
        const std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<uint32_t>(0, len));
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        *got = static_cast<uint32_t>(bytes.size());
        return true;
    }

private:
    platform::sim::SimPlatform sim_;
    FuzzedDataProvider& in_;
};

void checkFrame(uint32_t result, const std::vector<uint8_t>& packet, uint32_t len) {
    if (result != 0) return;
    FUZZ_CHECK(len >= PKG_OVERHEAD && len <= packet.size());
    FUZZ_CHECK(pkgCheckFrame(packet.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzMachine machine(in);
    platform::setPlatform(&machine);
    std::vector<uint8_t> packet(PKG_FRAME_BUFFER_SIZE);
    uint32_t len = 0;
    if (in.ConsumeBool()) {
        static CUsbPortComm port;
        port.devOption.rxdFormate = pkgRxdFormate;
        port.hid.caps.inputReportByteLength = in.ConsumeIntegralInRange<uint16_t>(0, 2100);
        checkFrame(port.Rxd(&port, packet.data(), &len), packet, len);
    } else {
        static CCommPortDrv serial(2, 1000);
        serial.devOption.rxdFormate = pkgRxdFormate;
        if (serial.OpenComm(3, 115200)) checkFrame(serial.Rxd(&serial, packet.data(), &len), packet, len);
        serial.Close(&serial);
    }
    platform::setPlatform(nullptr);
    return 0;
}

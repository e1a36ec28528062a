// The name parsers: device names (vendor and product in a path, the
// interface part, hidraw paths), hexadecimal identifiers, and COM port names
// as the serial device map gives them. Every text is an exact heap copy, so a
// read past its terminator is seen. Checked: the results stay within what the
// text could say.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/posix/hidraw_devices.h"
#include "platform/sim/sim_platform.h"
#include "port/port_config.h"
#include "port/serial_transport.h"
#include "port/usb_hid_api.h"
#include "sdk/session_table.h"
#include "support/forwarding_platform.h"

namespace {

// A serial device map whose value names and data come from the input, on an
// otherwise empty simulated machine.
class FuzzMap final : public testsupport::ForwardingPlatform {
public:
    explicit FuzzMap(FuzzedDataProvider& in) : ForwardingPlatform(sim_), in_(in) {}
    platform::OsHandle serialMapOpen(uint32_t* count, uint32_t* longest) override {
        *count = in_.ConsumeIntegralInRange<uint32_t>(0, 300);
        *longest = in_.ConsumeIntegralInRange<uint32_t>(0, 400);
        return 1;
    }
    bool serialMapValue(platform::OsHandle, uint32_t, char* name, uint32_t nameCapacity, uint8_t* data,
                        uint32_t dataCapacity, uint32_t* dataSize) override {
        if (in_.remaining_bytes() == 0) return false;
        const std::string text = in_.ConsumeRandomLengthString(nameCapacity > 0 ? nameCapacity - 1 : 0);
        std::memcpy(name, text.c_str(), text.size() + 1);
        const std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<uint32_t>(0, 64));
        if (bytes.size() > dataCapacity) return false;  // as the registry says "more data"
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        *dataSize = static_cast<uint32_t>(bytes.size());
        return true;
    }

private:
    platform::sim::SimPlatform sim_;
    FuzzedDataProvider& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string text = in.ConsumeRandomLengthString(600);
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back('\0');
    const char* name = exact.data();

    uint16_t vid = 0, pid = 0;
    if (parseVidPid(name, &vid, &pid))
        FUZZ_CHECK(std::strlen(name) >= 22 && std::isxdigit(static_cast<unsigned char>(name[12])) &&
                   std::isxdigit(static_cast<unsigned char>(name[21])));
    const MiPart part = findMiPart(name);
    if (part.present) FUZZ_CHECK(std::strstr(name, "mi_") != nullptr && part.number >= -9 && part.number <= 99);
    uint32_t value = 0;
    const char* end = nullptr;
    if (parseHexNumber(name, &value, &end)) FUZZ_CHECK(end > name && end <= name + std::strlen(name));
    platform::HidrawPathParts parts;
    if (platform::parseHidrawPath(name, &parts))
        FUZZ_CHECK(parts.nodeName.compare(0, 6, "hidraw") == 0 && parts.nodeName.size() <= 12 &&
                   parts.collectionIndex >= 0);

    FuzzMap map(in);
    platform::setPlatform(&map);
    static ComPortList ports;  // large
    if (EnumComPorts(&ports)) {
        FUZZ_CHECK(ports.count >= 0 && ports.count <= COM_PORT_LIST_MAX);
        for (int i = 0; i < ports.count; ++i) {
            FUZZ_CHECK(std::memchr(ports.entries[i].portName, 0, sizeof ports.entries[i].portName) != nullptr);
            FUZZ_CHECK(ports.entries[i].portNumber <= ports.maxPortNumber);
        }
    }
    platform::setPlatform(nullptr);
    return 0;
}

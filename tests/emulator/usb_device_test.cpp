// The emulated USB device as the kernel's USB core and usbhid meet it:
// enumeration, the requests a HID device answers or stalls, and reports on
// the interrupt endpoints.
#include "emulator/usb_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/frames.h"

namespace {

using emu::SetupPacket;

std::vector<emu::HidKind> kinds(std::initializer_list<const char*> names) {
    std::vector<emu::HidKind> out;
    for (const char* name : names) {
        emu::HidKind kind;
        kind.name = name;
        EXPECT_TRUE(emu::buildDescriptor(kind));
        out.push_back(kind);
    }
    return out;
}

struct Fixture {
    explicit Fixture(std::initializer_list<const char*> names) : k(kinds(names)), device(identity, k, model) {}
    emu::UsbIdentity identity;
    std::vector<emu::HidKind> k;
    emu::ReceiverModel model{emu::ReceiverSettings{}};
    emu::UsbDevice device;

    bool get(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
             std::vector<uint8_t>& out) {
        out.clear();
        return device.control(SetupPacket{requestType, request, value, index, length}, out);
    }
};

// The device-information request (chip command 0x20) as a link frame.
const std::vector<uint8_t> DEVICE_INFO = testsupport::linkFrame(0, 1, {0x20, 0x00, 0x01, 0x00, 0x20}, 0x05);

TEST(UsbDevice, DescribesACompositeDeviceAsUsbhidReadsIt) {
    Fixture f({"keyboard", "receiver"});
    std::vector<uint8_t> d;
    ASSERT_TRUE(f.get(0x80, 6, 0x0100, 0, 64, d));
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(d[7], 64);  // endpoint 0's packet size
    EXPECT_EQ(d[8] | d[9] << 8, 0x2541);
    EXPECT_EQ(d[10] | d[11] << 8, 0x2547);
    EXPECT_EQ(d[17], 1);  // one configuration

    ASSERT_TRUE(f.get(0x80, 6, 0x0200, 0, 9, d));
    ASSERT_EQ(d.size(), 9u);  // first the header only, as the kernel asks
    const size_t total = d[2] | d[3] << 8;
    EXPECT_EQ(d[4], 2);  // interfaces
    ASSERT_TRUE(f.get(0x80, 6, 0x0200, 0, 0xFFFF, d));
    ASSERT_EQ(d.size(), total);
    // Walk the descriptors: each interface's endpoints, and its HID
    // descriptor naming the length of its report descriptor.
    std::vector<uint8_t> endpoints;
    std::vector<size_t> reportLengths;
    for (size_t at = 9; at < d.size(); at += d[at]) {
        ASSERT_GE(d[at], 2);
        if (d[at + 1] == 5) endpoints.push_back(d[at + 2]);
        if (d[at + 1] == 0x21) reportLengths.push_back(d[at + 7] | d[at + 8] << 8);
    }
    EXPECT_EQ(endpoints, (std::vector<uint8_t>{0x81, 0x82, 0x02}));  // the keyboard has no OUT endpoint
    ASSERT_EQ(reportLengths.size(), 2u);
    for (uint16_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(f.get(0x81, 6, 0x2200, i, 0xFFFF, d));
        EXPECT_EQ(d, f.k[i].descriptor);
        EXPECT_EQ(reportLengths[i], d.size());
    }

    ASSERT_TRUE(f.get(0x80, 6, 0x0303, 0x0409, 255, d));  // the serial number, UTF-16LE
    EXPECT_EQ(d, (std::vector<uint8_t>{14, 3, 'V', 0, 'X', 0, '0', 0, '0', 0, '0', 0, '1', 0}));
}

TEST(UsbDevice, AnswersOrStallsRequestsAsAPlainHidDevice) {
    Fixture f({"receiver"});
    struct Case {
        const char* what;
        uint8_t requestType, request;
        uint16_t value, index;
        bool answered;
    } cases[] = {
        {"SET_CONFIGURATION 1", 0x00, 9, 1, 0, true},
        {"SET_CONFIGURATION 2", 0x00, 9, 2, 0, false},
        {"device qualifier (full speed only)", 0x80, 6, 0x0600, 0, false},
        {"string 4", 0x80, 6, 0x0304, 0x0409, false},
        {"SET_IDLE", 0x21, 0x0A, 0, 0, true},
        {"SET_PROTOCOL (no boot interface)", 0x21, 0x0B, 0, 0, false},
        {"GET_REPORT (no feature reports)", 0xA1, 0x01, 0x0300, 0, false},
        {"SET_REPORT feature", 0x21, 0x09, 0x0300, 0, false},
        {"SET_IDLE to interface 1", 0x21, 0x0A, 0, 1, false},
        {"vendor request", 0x40, 0x01, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        EXPECT_EQ(f.get(c.requestType, c.request, c.value, c.index, 8, data), c.answered) << c.what;
    }
    std::vector<uint8_t> configuration;
    ASSERT_TRUE(f.get(0x80, 8, 0, 0, 1, configuration));
    EXPECT_EQ(configuration, std::vector<uint8_t>{1});

    // A keyboard is a boot interface: it takes the protocol requests.
    Fixture keyboard({"keyboard"});
    std::vector<uint8_t> d;
    ASSERT_TRUE(keyboard.get(0x80, 6, 0x0200, 0, 0xFFFF, d));
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 9 + 5, d.begin() + 9 + 8), (std::vector<uint8_t>{3, 1, 1}));
    EXPECT_TRUE(keyboard.get(0x21, 0x0B, 0, 0, 0, d));
    ASSERT_TRUE(keyboard.get(0xA1, 0x03, 0, 0, 1, d));
    EXPECT_EQ(d, std::vector<uint8_t>{0});
}

TEST(UsbDevice, CarriesReportsOnTheInterruptEndpoints) {
    Fixture plain({"receiver"});
    std::vector<uint8_t> report;
    EXPECT_FALSE(plain.device.takeInterruptIn(0x81, report));
    ASSERT_TRUE(plain.device.interruptOut(0x01, DEVICE_INFO.data(), DEVICE_INFO.size()));
    ASSERT_TRUE(plain.device.takeInterruptIn(0x81, report));
    ASSERT_EQ(report.size(), 64u);  // no report number on the wire
    EXPECT_EQ(report[0], 0xAA);
    EXPECT_EQ(plain.device.requests(), 1);
    EXPECT_FALSE(plain.device.interruptOut(0x02, DEVICE_INFO.data(), DEVICE_INFO.size()));  // no such endpoint

    Fixture numbered({"numbered"});
    // What usbhid sends for a report 0 written to a numbered device: the 0
    // dropped, the frame's first byte taken for the number. Dropped.
    ASSERT_TRUE(numbered.device.interruptOut(0x01, DEVICE_INFO.data(), DEVICE_INFO.size()));
    EXPECT_FALSE(numbered.device.hasInterruptIn(0x81));
    std::vector<uint8_t> withId{1};
    withId.insert(withId.end(), DEVICE_INFO.begin(), DEVICE_INFO.end());
    ASSERT_TRUE(numbered.device.interruptOut(0x01, withId.data(), withId.size()));
    ASSERT_TRUE(numbered.device.takeInterruptIn(0x81, report));
    ASSERT_EQ(report.size(), 65u);
    EXPECT_EQ(report[0], 1);
    EXPECT_EQ(report[1], 0xAA);

    // Reports not yet taken are gone with an unplug.
    ASSERT_TRUE(plain.device.interruptOut(0x01, DEVICE_INFO.data(), DEVICE_INFO.size()));
    plain.device.dropPendingReports();
    EXPECT_FALSE(plain.device.hasInterruptIn(0x81));
}

}  // namespace

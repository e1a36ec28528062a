/*
 * Drives CUsbPortComm through open, send, receive and close against a simulated machine, with a
 * scripted device at the far end. A test attaches an interface, fills in the port's record with
 * prepare, opens it with InitialByPort and then calls Txd or Rxd; what was sent is read back from
 * the device's record, and what is received comes from its queue. The record has to be filled
 * before the open, since the name in it decides whether the port is opened by path or by searching
 * the interfaces. Waits are measured on the simulated clock, and leaks are found by counting the
 * machine's open handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/usb_port_comm.h"
#include "support/frames.h"
#include "support/sim_machine.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/ret_codes.h"

namespace {

using platform::sim::SimInterface;
using testsupport::ReceiverSetup;
using testsupport::SimMachine;
using Bytes = std::vector<uint8_t>;

// A device that records output reports and answers from a queue of reports;
// when the queue is empty it is silent, or sends all-zero idle reports.
struct RecordingDevice : platform::sim::SimDevice {
    // Whole output reports in the order they were sent, each with its report ID in byte 0.
    std::vector<Bytes> written;
    std::vector<Bytes> toSend;
    // Looked at only while toSend is empty, so queued reports go out first.
    bool idleReports = false;
    // Counts every read the device is asked for, including those it leaves unanswered.
    int reportsRead = 0;
    void outputReport(const uint8_t* report, uint32_t len) override { written.emplace_back(report, report + len); }
    // Returning false means that no report arrives. A queued report is handed over once and
    // removed; whatever its stored length, the reader gets a full report of len bytes.
    bool inputReport(uint8_t* report, uint32_t len) override {
        ++reportsRead;
        if (toSend.empty() && idleReports) {
            std::memset(report, 0, len);
            return true;
        }
        if (toSend.empty()) return false;
        // Clearing first pads a short entry with zeros, so tests can queue just the bytes that
        // matter. The copy is limited to len, so a longer entry is cut instead of running past the
        // reader's buffer.
        std::memset(report, 0, len);
        std::memcpy(report, toSend.front().data(), std::min<size_t>(len, toSend.front().size()));
        toSend.erase(toSend.begin());
        return true;
    }
};

class HidTransportTest : public ::testing::Test {
protected:
    SimMachine machine;
    RecordingDevice device;

    // Every interface added here points to the same device, so written and toSend are shared
    // between them. Interfaces that must be told apart by path need a different mi or instance.
    // The fixture owns the device, and the simulation holds only a pointer to it.
    size_t addDevice(uint16_t inLen, uint16_t outLen, int mi = 0, const std::string& instance = "7&1&0&0000") {
        SimInterface hid;
        hid.path = platform::sim::hidPath(0x2541, 0x2547, mi, instance);
        hid.attributes = platform::HidAttributes{0x2541, 0x2547, 1};
        hid.caps = platform::HidCaps{inLen, outLen};
        hid.device = &device;
        return machine.sim.addInterface(hid);
    }
    // A receiver-shaped device with 65-byte reports, opened by interface.
    void openDefault(CUsbPortComm& port) {
        addDevice(65, 65);
        // The name is short and has no interface part, so together with the argument -1 below it
        // opens the first interface whose identifiers match.
        prepare(port, "se_device");
        ASSERT_EQ(port.InitialByPort(&port, -1), 0u);
    }
    // Replaces the whole record, so no setting from an earlier open carries over, but leaves the
    // port's handles and reportWaitMs alone. A test can therefore prepare an open port again to
    // try a reopen. The name goes into both the record and the port, as handing out a port through
    // PORT_GetPortHandle would do. An rxTimeoutMs of 0 leaves the choice of wait to the open.
    static void prepare(CUsbPortComm& port, const std::string& name, int32_t rxTimeoutMs = 0) {
        port.devOption = DevRecord{};
        port.devOption.rxTimeoutMs = rxTimeoutMs;
        port.devOption.rxdFormate = pkgRxdFormate;
        std::snprintf(port.devOption.devName, sizeof port.devOption.devName, "%s", name.c_str());
        std::snprintf(port.devName, sizeof port.devName, "%s", name.c_str());
        port.vid = 0x2541;
        port.pid = 0x2547;
    }
};

// With no timeout in the record, opening by path sets a wait of 4000 ms and opening by interface
// sets 2500 ms; a timeout of 1234 in the record replaces the latter. The two ports stay open side
// by side to show that the value belongs to the object and is not shared.
TEST_F(HidTransportTest, ReportWaitIsEachTransportsOwn) {
    const size_t index = addDevice(65, 65);
    const std::string path = machine.sim.interfaceAt(index).path;
    CUsbPortComm byPath;
    EXPECT_EQ(byPath.reportWaitMs, 2500);
    prepare(byPath, path);
    const uint64_t before = machine.sim.nowMs();
    ASSERT_EQ(byPath.InitialByPort(&byPath, -1), 0u);
    EXPECT_EQ(machine.sim.nowMs() - before, 100u);  // the pause after an open
    EXPECT_EQ(byPath.reportWaitMs, 4000);

    // Another transport made and opened (a listing's, another session's)
    // leaves this one's wait alone.
    CUsbPortComm byInterface;
    EXPECT_EQ(byInterface.reportWaitMs, 2500);
    prepare(byInterface, "se_device", 0);
    // A new port already holds 2500, so the value is changed first; finding 2500 again then proves
    // that the open wrote it.
    byInterface.reportWaitMs = 1;
    ASSERT_EQ(byInterface.InitialByPort(&byInterface, -1), 0u);
    EXPECT_EQ(byInterface.reportWaitMs, 2500);
    prepare(byInterface, "se_device", 1234);
    ASSERT_EQ(byInterface.InitialByPort(&byInterface, -1), 0u);
    EXPECT_EQ(byInterface.reportWaitMs, 1234);

    // A receive that hears nothing waits exactly its transport's report wait.
    for (auto [port, wait] : {std::pair<CUsbPortComm*, uint64_t>{&byInterface, 1234}, {&byPath, 4000}}) {
        uint8_t packet[2048];
        // Starts at a value no receive would give, to show that a timeout sets the length to 0.
        uint32_t len = 99;
        const uint64_t start = machine.sim.nowMs();
        EXPECT_EQ(port->Rxd(port, packet, &len), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
        EXPECT_EQ(machine.sim.nowMs() - start, wait);
        EXPECT_EQ(len, 0u);
    }
}

// The length of the name alone picks the way to open. Neither name matches a real path: with 31
// characters the name is ignored and the device is found by its identifiers, while with 32 it is
// looked up as a path and not found.
TEST_F(HidTransportTest, NamesOfThirtyTwoCharactersArePaths) {
    addDevice(65, 65);
    CUsbPortComm port;
    prepare(port, std::string(31, 'n'));
    EXPECT_EQ(port.InitialByPort(&port, -1), 0u);  // by interface
    prepare(port, std::string(32, 'n'));
    EXPECT_EQ(port.InitialByPort(&port, -1), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    // A null port gets the same code as a device that is not there.
    EXPECT_EQ(port.InitialByPort(nullptr, -1), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
}

// A number in the record's name wins over the argument: "x&mi_00" with argument 1 opens mi_00. The
// argument counts only when the name has no "mi_", and -1 accepts any interface.
TEST_F(HidTransportTest, InterfaceNumbers) {
    addDevice(65, 65, 0, "7&1&0&0000");
    const size_t one = addDevice(65, 65, 1, "7&1&0&0001");
    CUsbPortComm port;
    struct Case {
        const char* name;  // the record's name decides the interface when it has "mi_"
        int argument;
        bool opens;
        const char* expectedPart;
    };
    const Case cases[] = {
        {"se_device", -1, true, "mi_00"},  // any interface: the first that matches
        {"x&mi_01", -1, true, "mi_01"},   {"x&mi_00", 1, true, "mi_00"},
        {"x&mi_0x", -1, true, "mi_00"},  // the record's "0x" reads as interface 0
        {"se_device", 1, true, "mi_01"},
    };
    for (const Case& c : cases) {
        prepare(port, c.name);
        const uint32_t result = port.InitialByPort(&port, c.argument);
        EXPECT_EQ(result == 0, c.opens) << c.name;
        if (c.opens) {
            // The path of the interface that was opened is kept in hid.detail, so its "mi_" part
            // shows which one was chosen.
            EXPECT_NE(std::string(port.hid.detail).find(c.expectedPart), std::string::npos) << c.name;
        }
    }
    // A path whose interface part reads "0x" matches no interface number.
    machine.sim.interfaceAt(0).present = false;
    // With both regular interfaces gone, the odd one added next is the only candidate, so a failed
    // open can only come from its path.
    machine.sim.interfaceAt(one).present = false;
    SimInterface odd;
    odd.path = "\\\\?\\hid#vid_2541&pid_2547&mi_0x#7&3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    odd.attributes = platform::HidAttributes{0x2541, 0x2547, 1};
    const size_t oddIndex = machine.sim.addInterface(odd);
    // The same text is treated differently on each side: "0x" in the record's name asks for
    // interface 0, but "0x" in a device's path answers to neither 0 nor 1.
    for (int mi : {0, 1}) {
        prepare(port, "se_device");
        EXPECT_NE(port.InitialByPort(&port, mi), 0u) << mi;
    }
    prepare(port, "se_device");
    // With -1 the numbers are not compared, so the odd path is accepted.
    EXPECT_EQ(port.InitialByPort(&port, -1), 0u);
    // Taken away so that the next open can only find the interface without a number.
    machine.sim.interfaceAt(oddIndex).present = false;

    // A path without an interface part matches any number asked for.
    SimInterface single;
    single.path = platform::sim::hidPath(0x2541, 0x2547, -1, "7&2&0&0000");
    single.attributes = platform::HidAttributes{0x2541, 0x2547, 1};
    machine.sim.addInterface(single);
    prepare(port, "se_device");
    EXPECT_EQ(port.InitialByPort(&port, 5), 0u);
}

// A 65-byte output report carries the ID byte 0 and 64 bytes of the frame, so 64 bytes fit in one
// report and 65 need two.
TEST_F(HidTransportTest, SendingCutsFramesIntoReports) {
    CUsbPortComm port;
    openDefault(port);
    const Bytes payload64(64, 0x11);
    ASSERT_EQ(port.Txd(&port, payload64.data(), 64), 0u);
    ASSERT_EQ(device.written.size(), 1u);
    EXPECT_EQ(device.written[0][0], 0x00);
    EXPECT_EQ(device.written[0].size(), 65u);

    device.written.clear();
    Bytes payload65(65, 0x22);
    ASSERT_EQ(port.Txd(&port, payload65.data(), 65), 0u);
    ASSERT_EQ(device.written.size(), 2u);
    // The second report holds the one byte left over, at index 1 behind the ID, and 63 zeros of
    // padding. Reports go out at full length even when little is left to send.
    Bytes second(65, 0);
    second[1] = 0x22;
    EXPECT_EQ(device.written[1], second);

    device.written.clear();
    // A length of 0 succeeds without writing a report, whereas a null buffer with a length is an
    // error.
    EXPECT_EQ(port.Txd(&port, payload64.data(), 0), 0u);
    EXPECT_TRUE(device.written.empty());
    EXPECT_EQ(port.Txd(&port, nullptr, 5), static_cast<uint32_t>(RET_DRIVER_SEND_EMPTY));

    // The 65 bytes need two writes and the second one fails. The send reports a timeout, and the
    // first report is not taken back, so the device may be left with part of a frame.
    machine.sim.failNth(platform::sim::Op::WriteReport, 2);
    EXPECT_EQ(port.Txd(&port, payload65.data(), 65), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    EXPECT_EQ(device.written.size(), 1u);  // the first report stays written
}

// Unusable lengths do not stop the open; they show up in the call that needs them. An input length
// of 2049 spoils only receiving and an output length of 8193 only sending. An output length of 1
// has room for the ID but for no data, and 0 is answered as if the device were not open. Where the
// input length is fine, the silent device gives a timeout.
TEST_F(HidTransportTest, ReportLengthsTheBuffersCannotHold) {
    struct Case {
        uint16_t in;
        uint16_t out;
        uint32_t txd;
        uint32_t rxd;
    };
    const Case cases[] = {
        {2049, 65, 0, RET_DRIVER_UNSPORT_TYPE},
        {65, 8193, RET_DRIVER_UNSPORT_TYPE, RET_DRIVER_TIMEOUT},
        {65, 1, RET_DRIVER_UNSPORT_TYPE, RET_DRIVER_TIMEOUT},
        {65, 0, RET_DRIVER_DEV_NOT_OPENED, RET_DRIVER_TIMEOUT},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The running number gives each row its own path, so opening by path reaches the interface
        // just added and not one from an earlier row.
        const size_t index = addDevice(c.in, c.out, 0, "7&len&0&000" + std::to_string(n++));
        CUsbPortComm port;
        prepare(port, machine.sim.interfaceAt(index).path);
        ASSERT_EQ(port.InitialByPort(&port, -1), 0u);
        const Bytes data(100, 0x33);
        EXPECT_EQ(port.Txd(&port, data.data(), 100), c.txd) << c.in << "/" << c.out;
        uint8_t packet[2048];
        uint32_t len = 0;
        EXPECT_EQ(port.Rxd(&port, packet, &len), c.rxd) << c.in << "/" << c.out;
        port.Close(&port);
    }
}

// Without a parser in the record there is nothing to recognise a frame with, and the receive is
// refused. A frame the parser rejects gives a format error of its own, distinct from silence, and
// the port can go on to receive the next one.
TEST_F(HidTransportTest, ReceiveNeedsAParserAndRefusesBadFrames) {
    CUsbPortComm port;
    openDefault(port);
    uint8_t packet[2048];
    uint32_t len = 0;
    port.devOption.rxdFormate = nullptr;
    EXPECT_EQ(port.Rxd(&port, packet, &len), static_cast<uint32_t>(RET_DRIVER_NULLPORT));
    port.devOption.rxdFormate = pkgRxdFormate;
    Bytes bad = {0x00, 0xAA, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x18, 0x54};  // tail 0x54
    device.toSend.push_back(bad);
    EXPECT_EQ(port.Rxd(&port, packet, &len), static_cast<uint32_t>(RET_DRIVER_FORMAT_ERROR));
    // Index 10 is the last byte of the ten-byte frame, since index 0 is the report ID. Only this
    // byte changes, so the tail alone decides between the error and success.
    bad[10] = 0x55;
    device.toSend.push_back(bad);
    EXPECT_EQ(port.Rxd(&port, packet, &len), 0u);
    // The length covers the frame only: neither the report ID nor the zeros that pad the report to
    // 65 bytes.
    EXPECT_EQ(len, 10u);
}

// Opening by path needs both handles and closes the read handle again when the write handle is
// refused. Opening by interface accepts the read handle alone. The event outlives a close in both
// cases, so one open handle is the resting count here.
TEST_F(HidTransportTest, OpenFailuresCloseWhatTheyOpened) {
    const size_t index = addDevice(65, 65);
    const std::string path = machine.sim.interfaceAt(index).path;
    CUsbPortComm port;
    prepare(port, path);
    machine.sim.interfaceAt(index).failOpenWrite = true;
    EXPECT_EQ(port.InitialByPort(&port, -1), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_FALSE(port.hid.readOpen());
    EXPECT_EQ(machine.sim.openHandles(), 1);  // only the event, until the next open

    // Opened by interface, a missing write handle still counts as open; the
    // first send then reports it.
    prepare(port, "se_device");
    EXPECT_EQ(port.InitialByPort(&port, -1), 0u);
    const uint8_t byte = 1;
    EXPECT_EQ(port.Txd(&port, &byte, 1), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_OPENED));
    // Its read handle is closed by the close, and by the next open.
    port.Close(&port);
    EXPECT_FALSE(port.hid.readOpen());
    EXPECT_EQ(machine.sim.openHandles(), 1);
    EXPECT_EQ(port.InitialByPort(&port, -1), 0u);
    // Opened again without a close in between. If the earlier read handle were not closed first,
    // the count below would be 3.
    EXPECT_EQ(port.InitialByPort(&port, -1), 0u);
    EXPECT_EQ(machine.sim.openHandles(), 2);  // event and read handle
    // With writing allowed again, the close has both a read and a write handle to give back, and
    // only the event remains.
    machine.sim.interfaceAt(index).failOpenWrite = false;
    EXPECT_EQ(port.InitialByPort(&port, -1), 0u);
    port.Close(&port);
    EXPECT_EQ(machine.sim.openHandles(), 1);
}

// A receive reads at most 32 + 16 = 48 reports. Each idle report uses up one of them, so 16 idle
// reports before the largest frame just fit, and 17 leave its last piece unread.
TEST_F(HidTransportTest, IdleReportsDoNotHoldTheReceiveForever) {
    CUsbPortComm port;
    openDefault(port);
    uint8_t packet[2048];
    uint32_t len = 0;
    // The largest frame takes 32 reports of 64 bytes; 16 idle reports may come first.
    const Bytes largest = testsupport::linkFrame(0, 1, testsupport::pattern(2038));
    // Replaces whatever an earlier receive left in the queue. The one-byte entries become all-zero
    // reports when read, and the frame follows in pieces of 64 bytes, each behind a report ID of
    // 0.
    const auto queue = [&](int idle) {
        device.toSend.assign(static_cast<size_t>(idle), Bytes{0});
        for (size_t at = 0; at < largest.size(); at += 64) {
            Bytes report{0};
            report.insert(report.end(), largest.begin() + static_cast<long>(at),
                          largest.begin() + static_cast<long>(std::min(at + 64, largest.size())));
            device.toSend.push_back(report);
        }
    };
    queue(16);
    EXPECT_EQ(port.Rxd(&port, packet, &len), 0u);
    EXPECT_EQ(len, 2048u);
    // The frame's last piece would be the 49th report, one more than the receive will read.
    queue(17);
    EXPECT_EQ(port.Rxd(&port, packet, &len), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));

    // An interface that only ever sends idle reports.
    device.toSend.clear();
    device.idleReports = true;
    device.reportsRead = 0;
    EXPECT_EQ(port.Rxd(&port, packet, &len), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    // Each of these reads succeeds, so the wait for a single report never runs out; only the limit
    // on the number of reads ends the receive.
    EXPECT_EQ(device.reportsRead, 32 + 16);
}

// The reset call hands the parser a buffer; a parser from another program
// may read it.
const uint8_t* resetData = nullptr;
// A count of 0 is the reset call: the pointer is noted and an empty frame reported. Calls with
// data go on to the real parser, so receiving works as usual.
int32_t recordingParser(const uint8_t* data, uint32_t count, uint8_t* frame, uint32_t* frameLen) {
    if (count == 0) {
        resetData = data;
        *frameLen = 0;
        return 1;
    }
    return pkgRxdFormate(data, count, frame, frameLen);
}

TEST_F(HidTransportTest, TheParserIsResetWithABuffer) {
    CUsbPortComm port;
    openDefault(port);
    port.devOption.rxdFormate = recordingParser;
    uint8_t packet[2048];
    uint32_t len = 0;
    // The device is silent and the result does not matter; the reset happens even when no report
    // arrives.
    port.Rxd(&port, packet, &len);
    EXPECT_NE(resetData, nullptr);
}

// A read that fails at once gives the same code as silence but must not use up the report wait, or
// a caller would sit through the full wait for a device that is gone.
TEST_F(HidTransportTest, AReadThatCannotStartTakesNoTime) {
    const size_t index = addDevice(65, 65);
    CUsbPortComm port;
    prepare(port, "se_device");
    uint8_t packet[2048];
    uint32_t len = 0;
    ASSERT_EQ(port.InitialByPort(&port, -1), 0u);
    machine.sim.interfaceAt(index).present = false;  // unplugged
    uint64_t start = machine.sim.nowMs();
    EXPECT_EQ(port.Rxd(&port, packet, &len), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    EXPECT_EQ(machine.sim.nowMs(), start);
    port.Close(&port);
    // Taken afresh so that only the receive on the closed port is measured.
    start = machine.sim.nowMs();
    EXPECT_EQ(port.Rxd(&port, packet, &len), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));  // closed
    EXPECT_EQ(machine.sim.nowMs(), start);
}

// The event's name comes from the device path: the part between "hid#" and the closing identifier
// in braces, with '&' and '#' turned into '_'. Two ports on one path therefore reach the same
// object, which then has two references.
TEST_F(HidTransportTest, OpenersOfOneDeviceShareItsNamedEvent) {
    const size_t index = addDevice(65, 65, 0, "7&2b3c&0&0000");
    const std::string path = machine.sim.interfaceAt(index).path;
    CUsbPortComm first;
    CUsbPortComm second;
    prepare(first, path);
    prepare(second, path);
    ASSERT_EQ(first.InitialByPort(&first, -1), 0u);
    ASSERT_EQ(second.InitialByPort(&second, -1), 0u);
    EXPECT_EQ(machine.sim.namedObjectRefs("vid_2541_pid_2547_mi_00_7_2b3c_0_0000"), 2);
}

TEST_F(HidTransportTest, ManyOpenCloseCyclesLeakNothing) {
    const size_t index = addDevice(65, 65);
    CUsbPortComm byPath;
    CUsbPortComm byInterface;
    prepare(byPath, machine.sim.interfaceAt(index).path);
    prepare(byInterface, "se_device");
    ASSERT_EQ(byPath.InitialByPort(&byPath, -1), 0u);
    ASSERT_EQ(byInterface.InitialByPort(&byInterface, -1), 0u);
    byPath.Close(&byPath);
    byInterface.Close(&byInterface);
    // Taken after one full cycle because each port keeps its event after a close. Counted before
    // the first open, those events would look like a leak.
    const int baseline = machine.sim.openHandles();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(byPath.InitialByPort(&byPath, -1), 0u);
        ASSERT_EQ(byInterface.InitialByPort(&byInterface, -1), 0u);
        byPath.Close(&byPath);
        byInterface.Close(&byInterface);
    }
    EXPECT_EQ(machine.sim.openHandles(), baseline);
}

}  // namespace

namespace {

// The oversized interface has matching identifiers and is added first, so the search meets it
// before the normal one. It must be skipped without ending the search and without leaving a cut
// path in hid.detail.
TEST_F(HidTransportTest, InterfacesWithDetailTooLargeArePassedOver) {
    SimInterface huge;
    huge.path = platform::sim::hidPath(0x2541, 0x2547, 0, std::string(2100, 'h'));
    huge.attributes = platform::HidAttributes{0x2541, 0x2547, 1};
    machine.sim.addInterface(huge);
    const size_t normal = addDevice(65, 65);
    CUsbPortComm port;
    prepare(port, "se_device");
    ASSERT_EQ(port.InitialByPort(&port, -1), 0u);
    EXPECT_EQ(std::string(port.hid.detail), machine.sim.interfaceAt(normal).path);
}

}  // namespace

// The serial transport over a real pseudo-terminal: the test holds the
// device's end, the transport opens the other through a serial device map.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "port/serial_transport.h"
#include "support/forwarding_platform.h"
#include "support/frames.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/ret_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Txd and Rxd return uint32_t, so the code is converted once here and compared without mixing
// signs.
const uint32_t kFail = static_cast<uint32_t>(RET_SERIAL_FAIL);

class SerialTest : public ::testing::Test {
protected:
    std::filesystem::path mapDir;
    int master = -1;
    // A second descriptor on the port's end, open for the whole test. With it the terminal
    // survives serialPort.close(): on Linux, reads on the master fail once no descriptor holds the
    // other end. It also lets the test set the mode, count unread bytes and flush them without
    // going through the transport.
    int slaveKeeper = -1;
    std::string slavePath;
    testsupport::SerialSpyPlatform spy{platform::nativePlatform()};
    CCommPortDrv port{2, 200};

    void SetUp() override {
        // The process id and the clock make the directory unique, so test processes running side
        // by side don't see each other's ports.
        mapDir = std::filesystem::temp_directory_path() /
                 ("veltrix-map-" + std::to_string(getpid()) + "-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(mapDir);
        setenv("VELTRIX_SERIAL_MAP", mapDir.c_str(), 1);
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slavePath = ptsname(master);
        slaveKeeper = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slaveKeeper, &raw);
        // Raw mode makes the terminal pass binary frames unchanged. Otherwise it would echo the
        // device's bytes back, translate carriage returns and newlines, and hold input until a
        // line ends.
        cfmakeraw(&raw);
        tcsetattr(slaveKeeper, TCSANOW, &raw);
        plug("COM5");
        platform::setPlatform(&spy);
        port.devOption.rxdFormate = pkgRxdFormate;
        // This global outlives a test. A value left by one test would decide whether the next
        // one's first send carries the zero preamble.
        lastTxdTime = 0;
    }
    void TearDown() override {
        // The order matters: the port was opened through the spy, so it is closed while the spy is
        // still installed. The spy is then unhooked because it is a member and dies with the
        // fixture.
        serialPort.close();
        platform::setPlatform(nullptr);
        close(slaveKeeper);
        close(master);
        std::filesystem::remove_all(mapDir);
    }
    // A port exists once the map directory holds an entry with its name. The link leads to the
    // terminal, so opening that name reaches the master held here.
    void plug(const std::string& name) { std::filesystem::create_symlink(slavePath, mapDir / name); }
    void deviceSends(const Bytes& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The port's side of the terminal holds `count` unread bytes (within 10 s).
    bool slaveHolds(int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int held = 0;
        // Polling stops at `count` bytes or more, at the deadline, or when the ioctl fails. The
        // final test is for equality, so surplus bytes also give false.
        while (ioctl(slaveKeeper, FIONREAD, &held) == 0 && held < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return held == count;
    }
    // What the device received within `ms`.
    Bytes deviceReceives(int ms = 300) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The loop runs for the whole window instead of stopping at the first bytes, so anything
        // sent in excess is collected too. Each poll waits at most 20 ms, which bounds how far the
        // window can be overrun.
        while (std::chrono::steady_clock::now() < end) {
            pollfd in{master, POLLIN, 0};
            if (poll(&in, 1, 20) <= 0) continue;
            uint8_t buffer[8192];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    static size_t leadingZeros(const Bytes& bytes) {
        // Only the run before the first nonzero byte counts. kRequest starts with 0xAA, so the
        // zeros inside it are not mistaken for preamble: a bare request gives 0, one behind a
        // preamble gives 128.
        size_t n = 0;
        while (n < bytes.size() && bytes[n] == 0) ++n;
        return n;
    }
};

const Bytes kRequest = {0xAA, 0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x20, 0x01, 0x2B, 0x55};

TEST_F(SerialTest, PreambleAfterAQuietSpellOnly) {
    ASSERT_TRUE(port.OpenComm(5, 115200));
    spy.clock = 5000;
    ASSERT_EQ(port.Txd(&port, kRequest.data(), 15), 0u);  // the first send of the process
    Bytes got = deviceReceives();
    EXPECT_EQ(leadingZeros(got), 128u);
    EXPECT_EQ(Bytes(got.begin() + 128, got.end()), kRequest);

    spy.clock = 5001;  // within the next second: no preamble
    ASSERT_EQ(port.Txd(&port, kRequest.data(), 15), 0u);
    EXPECT_EQ(deviceReceives(), kRequest);

    spy.clock = 5003;  // two seconds after the last send
    ASSERT_EQ(port.Txd(&port, kRequest.data(), 15), 0u);
    got = deviceReceives();
    EXPECT_EQ(leadingZeros(got), 128u);
    EXPECT_EQ(lastTxdTime, 5003);

    EXPECT_EQ(port.Txd(&port, kRequest.data(), 0), kFail);  // nothing to send
}

TEST_F(SerialTest, LongSendsGoOutIn5120ByteWrites) {
    ASSERT_TRUE(port.OpenComm(5, 115200));
    // With no time passed since the last send there is no preamble, so the recorded writes hold
    // the data alone.
    lastTxdTime = spy.clock;
    Bytes data(6000);
    // 13 is odd, so each run of 256 bytes contains every byte value once, including control
    // characters that a terminal outside raw mode would alter.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
    Bytes got;
    // The device must read while Txd is still writing: a pseudo-terminal buffers a limited amount,
    // and a long write can block until the master is drained. `got` belongs to the thread until
    // the join.
    std::thread device([&] { got = deviceReceives(1500); });
    spy.writes.clear();
    EXPECT_EQ(port.Txd(&port, data.data(), 6000), 0u);
    device.join();
    EXPECT_EQ(spy.writes, (std::vector<uint32_t>{5120, 880}));
    EXPECT_EQ(got, data);
}

TEST_F(SerialTest, EveryWriteDropsUnreadInput) {
    ASSERT_TRUE(port.OpenComm(5, 115200));
    lastTxdTime = spy.clock;
    deviceSends({0xAA, 0x00, 0x01, 0x13, 0x13});  // stale bytes nobody read
    // The terminal hands written bytes to its reading side later, on a
    // kernel worker: they must be there before the write that drops them.
    ASSERT_TRUE(slaveHolds(5));
    ASSERT_EQ(port.Txd(&port, kRequest.data(), 15), 0u);
    const Bytes answer = testsupport::linkFrame(0, 0, {0x00, 0x00, 0x0A, 0x00, 0x20, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    deviceSends(answer);
    uint8_t packet[2048];
    uint32_t len = 0;
    ASSERT_EQ(port.Rxd(&port, packet, &len), 0u);
    EXPECT_EQ(Bytes(packet, packet + len), answer);
}

TEST_F(SerialTest, ReadsTenBytesThenWhatTheParserMisses) {
    ASSERT_TRUE(port.OpenComm(5, 115200));
    // The frame adds 10 bytes to its payload: 14 + 10 = 24. After the first read of 10, the parser
    // still misses 14, which is the second request.
    const Bytes answer = testsupport::linkFrame(0, 0, Bytes(14, 0x44));  // 24 bytes
    deviceSends(answer);
    uint8_t packet[2048];
    uint32_t len = 0;
    spy.readRequests.clear();
    ASSERT_EQ(port.Rxd(&port, packet, &len), 0u);
    EXPECT_EQ(len, 24u);
    EXPECT_EQ(spy.readRequests, (std::vector<uint32_t>{10, 14}));

    const Bytes empty = testsupport::linkFrame(0, 1, {});  // complete within the first 10 bytes
    deviceSends(empty);
    spy.readRequests.clear();
    ASSERT_EQ(port.Rxd(&port, packet, &len), 0u);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(spy.readRequests, (std::vector<uint32_t>{10}));
}

TEST_F(SerialTest, ShortOrCorruptAnswersFail) {
    ASSERT_TRUE(port.OpenComm(5, 115200));
    const Bytes good = testsupport::linkFrame(0, 0, Bytes(14, 0x44));
    Bytes badLrc = good;
    badLrc[21] ^= 1;
    Bytes badTail = good;
    badTail[23] = 0x54;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The last case announces 0x07F7 = 2039 bytes. With the 10 bytes of framing that makes 2049,
    // one more than the 2048-byte packet buffer holds, while 2038 would just fit.
    const Case cases[] = {
        {"15 of 24 bytes", Bytes(good.begin(), good.begin() + 15)},
        {"check value", badLrc},
        {"tail", badTail},
        {"one byte", {0xAA}},
        {"nothing", {}},
        {"announces more than 2038 bytes", {0xAA, 0x07, 0xF7, 0x06, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Bytes left over from the previous case would otherwise head this one's answer.
        tcflush(slaveKeeper, TCIOFLUSH);
        if (!c.bytes.empty()) deviceSends(c.bytes);
        uint8_t packet[2048];
        // 77 is a marker: a failed Rxd must leave the caller's length alone.
        uint32_t len = 77;
        EXPECT_EQ(port.Rxd(&port, packet, &len), kFail) << c.what;
        EXPECT_EQ(len, 77u) << c.what;
    }
    serialPort.close();
    EXPECT_EQ(port.Txd(&port, kRequest.data(), 15), kFail);  // closed port
}

TEST_F(SerialTest, ComPortNamesInTheMap) {
    for (const char* name : {"COM12x", "COM1234", "COMX", "com4", "COM3"}) std::ofstream(mapDir / name) << "";
    ComPortList list{};
    ASSERT_TRUE(EnumComPorts(&list));
    std::vector<std::string> names;
    for (int i = 0; i < list.count; ++i) names.push_back(list.entries[i].portName);
    // The order is by character code, so upper case precedes lower case and com4 comes after COM5.
    // The highest number therefore has to be found separately, not taken from the last entry.
    EXPECT_EQ(names, (std::vector<std::string>{"COM3", "COM5", "com4"}));
    EXPECT_EQ(list.maxPortNumber, 5);

    plug("COM12");  // the highest number is taken for port 0
    ASSERT_TRUE(EnumComPorts(&list));
    EXPECT_EQ(list.maxPortNumber, 12);
    ASSERT_TRUE(port.OpenComm(0, 115200));
    ASSERT_EQ(port.Txd(&port, kRequest.data(), 15), 0u);
    EXPECT_EQ(leadingZeros(deviceReceives()), 128u);

    serialPort.close();
    // Removing a symbolic link deletes the link, not the terminal it leads to.
    for (const auto& entry : std::filesystem::directory_iterator(mapDir)) std::filesystem::remove(entry.path());
    EXPECT_FALSE(port.OpenComm(0, 115200));  // nothing listed
    setenv("VELTRIX_SERIAL_MAP", (mapDir / "absent").c_str(), 1);
    EXPECT_FALSE(EnumComPorts(&list));
    EXPECT_FALSE(port.OpenComm(5, 115200));
}

TEST_F(SerialTest, OpenRefusesBaudZeroAndASecondOpener) {
    EXPECT_FALSE(port.OpenComm(5, 0));
    EXPECT_FALSE(serialPort.isOpen());
    ASSERT_TRUE(port.OpenComm(5, 115200));
    // The keeper's descriptor doesn't count as an opener, since OpenComm succeeded beside it. Only
    // the port's own open makes this second one fail.
    EXPECT_EQ(platform::os().openComPort("\\\\.\\COM5"), platform::INVALID_OS_HANDLE);
}

}  // namespace

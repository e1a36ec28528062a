// Drives a receiver through the port functions Veltrix.exe exports, called by
// name from the program image as an outside program would call them; nothing
// of the port library is linked in here. VELTRIX_EXE names the program. The
// scripts run it with one emulated receiver (2541:2547) attached, whose
// pairing data the test clears.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_library.h"
#include "support/frames.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/dev_record.h"

namespace {

using GetNamesFn = int32_t (*)(int32_t, char*, uint8_t, uint16_t*);
using GetHandleFn = void* (*)(DevRecord*);
using PortFn = int32_t (*)(void*);
using TxdFn = int32_t (*)(void*, const uint8_t*, int32_t, uint32_t*);
using RxdFn = int32_t (*)(void*, uint8_t*, int32_t, uint32_t*);

ProgramLibrary& veltrix() {
    static ProgramLibrary library(std::getenv("VELTRIX_EXE") != nullptr ? std::getenv("VELTRIX_EXE") : "Veltrix.exe");
    return library;
}

DWORD handleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// A chip command's request PDU: command code 0x0020, one data byte.
std::vector<uint8_t> chipRequest(uint8_t seq, uint8_t chipByte) {
    return testsupport::linkFrame(0, seq, {0x20, 0x00, 0x01, 0x00, chipByte}, 0x05);
}

struct Answer {
    int32_t result = -1;
    std::vector<uint8_t> frame;
};

TEST(VeltrixExports, TheProgramLoadsAsALibrary) {
    ASSERT_TRUE(veltrix().ok()) << veltrix().error();
    std::printf("Veltrix.exe at %#llx (prefers %#llx); relocated here: %s, import tables bound here: %d\n",
                static_cast<unsigned long long>(veltrix().base()),
                static_cast<unsigned long long>(veltrix().preferredBase()), veltrix().relocatedHere() ? "yes" : "no",
                veltrix().importsBoundHere());
}

TEST(VeltrixExports, ListOpenSendReceiveClose) {
    ASSERT_TRUE(veltrix().ok()) << veltrix().error();
    const auto getNames = veltrix().function<GetNamesFn>("PORT_GetusbPortDevNameA");
    const auto getHandle = veltrix().function<GetHandleFn>("PORT_GetPortHandle");
    const auto open = veltrix().function<PortFn>("PORT_Open");
    const auto close = veltrix().function<PortFn>("PORT_Close");
    const auto txd = veltrix().function<TxdFn>("PORT_txd");
    const auto rxd = veltrix().function<RxdFn>("PORT_rxd");
    const auto parser = veltrix().function<PkgFormateFn>("pkgRxdFormate");
    ASSERT_TRUE(getNames && getHandle && open && close && txd && rxd && parser);

    devNameEntry list[DEV_NAME_LIST_MAX];
    std::memset(list, 0, sizeof list);
    uint16_t pid = 0;
    ASSERT_EQ(getNames(0, reinterpret_cast<char*>(list), 1, &pid), 1);
    EXPECT_EQ(pid, 0x2547);
    const std::string path = list[0].devName;
    EXPECT_NE(path.find("vid_2541&pid_2547"), std::string::npos) << path;

    const DWORD baseline = handleCount();
    DevRecord record{};
    record.vid = 0x2541;
    record.pid = 0x2547;
    record.rxdFormate = parser;
    std::strcpy(record.devName, list[0].devName);
    void* port = getHandle(&record);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(open(port), 0);

    // command(seq, chip byte): the answer frame, whole and verified.
    const auto command = [&](uint8_t seq, uint8_t chipByte) {
        const std::vector<uint8_t> request = chipRequest(seq, chipByte);
        uint32_t sent = 0;
        EXPECT_EQ(txd(port, request.data(), static_cast<int32_t>(request.size()), &sent), 0);
        EXPECT_EQ(sent, request.size());
        Answer answer;
        answer.frame.resize(PKG_FRAME_BUFFER_SIZE);
        uint32_t received = 0;
        answer.result = rxd(port, answer.frame.data(), PKG_FRAME_BUFFER_SIZE, &received);
        answer.frame.resize(received);
        return answer;
    };
    // Frame: AA, length, command, mod, seq, reserved, then the PDU: status
    // word, payload length, echo of the chip byte, data.
    const Answer info = command(0x31, 0x20);
    ASSERT_EQ(info.result, 0);
    ASSERT_GE(info.frame.size(), 16u);
    EXPECT_EQ(info.frame[0], 0xAA);
    EXPECT_EQ(info.frame[5], 0x31);
    EXPECT_EQ(info.frame[7] | info.frame[8] << 8, 0);  // status: done
    EXPECT_EQ(info.frame[11], 0x20);
    EXPECT_EQ(info.frame[12], 0);  // a receiver
    const Answer cleared = command(0x32, 0x23);
    ASSERT_EQ(cleared.result, 0);
    ASSERT_GE(cleared.frame.size(), 12u);
    EXPECT_EQ(cleared.frame[5], 0x32);
    EXPECT_EQ(cleared.frame[7] | cleared.frame[8] << 8, 0);
    EXPECT_EQ(cleared.frame[11], 0x23);

    EXPECT_EQ(close(port), 0);
    // The path open's named event stays until the transport's next open.
    EXPECT_LE(handleCount(), baseline + 1);
}

}  // namespace

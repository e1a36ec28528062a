// Device sessions through the whole real stack on the simulated machine:
// listing, open by path, chip commands in HID reports, close.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "sdk/device_api.h"
#include "sdk/lock_hooks.h"
#include "sdk/session_table.h"
#include "support/sim_machine.h"
#include "veltrix/errors.h"
#include "veltrix/ret_codes.h"

namespace {

using testsupport::ReceiverSetup;
using testsupport::SimMachine;

// A closed port keeps its read event until its next open.
constexpr int kEventsKept = 1;

// Each test gets its own fixture object, so its simulated machine starts with no receivers and its
// session starts from scratch. The reply is shared by all commands of one test and holds what the
// latest of them left there.
class SessionTest : public ::testing::Test {
protected:
    SimMachine machine;
    DNM_CHIP_REPLY reply{};

    // Opens through the search rather than by path and folds any failure into 0, so callers need
    // only compare the handle with 0. Tests that care about the error code call DNM_OpenDeviceA
    // themselves.
    uint32_t open(uint16_t* pid = nullptr) {
        uint32_t hDev = 0;
        const uint32_t result = DNM_OpenDeviceA(&hDev, 1, pid);
        return result == 0 ? hDev : 0;
    }
};

// One process per report length (ctest runs each case alone), so every case
// starts with fresh port objects.
class WholeStackTest : public SessionTest, public ::testing::WithParamInterface<uint16_t> {};

// Runs one session from open to close and tells apart two kinds of result: 0 for a command that
// worked, and 0x10000 plus the device's status for one the receiver answered with a status, here
// because no mouse is there. The pairing is read from the model, so the command must really have
// arrived.
TEST_P(WholeStackTest, ClearPairing) {
    ReceiverSetup setup;
    setup.inputLen = GetParam();
    setup.outputLen = GetParam();
    const size_t receiver = machine.addReceiver(setup);
    uint16_t pid = 0;
    const uint32_t hDev = open(&pid);
    ASSERT_NE(hDev, 0u);
    EXPECT_EQ(pid, 0x2547);
    ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), 0u);
    EXPECT_EQ(reply.data[0], 0);
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_MOUSE_CHECK), 0x10000u + emu::STATUS_NO_MOUSE);
    ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING), 0u);
    EXPECT_FALSE(machine.model(receiver).paired());
    EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
    EXPECT_EQ(machine.sim.openHandles(), kEventsKept);
}

// By the reckoning of the next test, one byte of a report carries no frame data, so these lengths
// leave 64, 32 and 8 frame bytes. A 24-byte answer then takes one, one or three reports.
INSTANTIATE_TEST_SUITE_P(ReportLengths, WholeStackTest, ::testing::Values(65, 33, 9));

// The answer arrives as 10 + 10 + 4 frame bytes. Reads are counted as a difference around the
// command, so those made while opening do not disturb the sum.
TEST_F(SessionTest, AnswerSpreadOverThreeReports) {
    ReceiverSetup setup;
    setup.inputLen = 11;  // 10 frame bytes a report: the 24-byte answer takes three
    machine.addReceiver(setup);
    const uint32_t hDev = open();
    ASSERT_NE(hDev, 0u);
    const int readsBefore = machine.sim.calls(platform::sim::Op::ReadReport);
    ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), 0u);
    EXPECT_EQ(machine.sim.calls(platform::sim::Op::ReadReport) - readsBefore, 3);
    DNM_CloseDevice(hDev);
}

// With two receivers attached, the search settles on the one added second. The pairing state shows
// which model got the command, and the device name confirms it from the session's side.
TEST_F(SessionTest, TheSecondListedReceiverIsOpened) {
    ReceiverSetup first;
    first.instance = "7&aaaa&0&0000";
    ReceiverSetup second;
    second.instance = "7&bbbb&0&0000";
    machine.addReceiver(first);
    const size_t other = machine.addReceiver(second);
    const uint32_t hDev = open();
    ASSERT_NE(hDev, 0u);
    ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING), 0u);
    EXPECT_FALSE(machine.model(other).paired());
    EXPECT_TRUE(machine.model(0).paired());
    char name[128];
    ASSERT_EQ(getDevNameFromHdl(hDev, name), 1);
    EXPECT_NE(std::string(name).find("bbbb"), std::string::npos);
    DNM_CloseDevice(hDev);
}

// A program opens the receiver it chose, by path, and gets the path back.
TEST_F(SessionTest, TheReceiverAProgramChoseIsOpenedByItsPath) {
    ReceiverSetup first;
    first.instance = "7&aaaa&0&0000";
    ReceiverSetup second;
    second.instance = "7&bbbb&0&0000";
    // The first receiver is chosen on purpose: the search takes the second one, as the test above
    // shows, so an open that ignored the path would clear the wrong pairing and fail here.
    const size_t chosen = machine.addReceiver(first);
    machine.addReceiver(second);
    const std::string path = platform::sim::hidPath(0x2541, 0x2547, 0, first.instance);
    uint32_t hDev = 0;
    uint16_t pid = 0;
    ASSERT_EQ(DNM_OpenDevicePathA(&hDev, path.c_str(), &pid), 0u);
    EXPECT_EQ(pid, 0x2547);
    ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING), 0u);
    EXPECT_FALSE(machine.model(chosen).paired());
    EXPECT_TRUE(machine.model(1).paired());

    char back[128];
    ASSERT_EQ(DNM_GetDevicePathA(hDev, back, sizeof back), 0u);
    EXPECT_EQ(back, path);
    // A buffer too small for the path is left as it was, not filled with a cut-off path. A null
    // buffer gets a different code, even with a size that would do.
    char tight[8] = "kept";
    EXPECT_EQ(DNM_GetDevicePathA(hDev, tight, sizeof tight), static_cast<uint32_t>(RET_SDK_BUFFER_SMALL));
    EXPECT_STREQ(tight, "kept");
    EXPECT_EQ(DNM_GetDevicePathA(hDev, nullptr, 128), static_cast<uint32_t>(RET_SDK_NULL_PORT));
    // The same device cannot be opened twice, under any spelling the system
    // opens: the letters' case does not make it another receiver.
    std::string shouted = path;
    // The cast to unsigned char matters because std::toupper is undefined for negative values
    // other than EOF, and a plain char may be negative.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& spelling : {path, shouted}) {
        uint32_t again = 0;
        EXPECT_EQ(DNM_OpenDevicePathA(&again, spelling.c_str(), nullptr), static_cast<uint32_t>(RET_SDK_BAD_HANDLE))
            << spelling;
    }
    EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
    // Closing ends the handle's use for path queries at once, although the slot itself remains and
    // can be taken again.
    EXPECT_EQ(DNM_GetDevicePathA(hDev, back, sizeof back), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));

    // The 7 is a marker: a failed open must leave the caller's handle variable alone, so the old
    // value has to survive.
    hDev = 7;
    EXPECT_EQ(DNM_OpenDevicePathA(&hDev, "\\\\?\\hid#vid_2541&pid_2547#nothing#{x}", &pid),
              static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(hDev, 7u);
    EXPECT_EQ(DNM_OpenDevicePathA(nullptr, path.c_str(), &pid), static_cast<uint32_t>(RET_SDK_NULL_PORT));
    EXPECT_EQ(DNM_OpenDevicePathA(&hDev, nullptr, &pid), static_cast<uint32_t>(RET_SDK_NULL_PORT));
}

// A name that is not the path of an attached receiver's interface opens
// nothing and reaches no device: it never falls through to the search, which
// would take whichever receiver it finds.
TEST_F(SessionTest, ANamedDeviceIsThatDeviceOrNothing) {
    ReceiverSetup setup;
    setup.instance = "7&aaaa&0&0000";
    machine.addReceiver(setup);
    machine.addForeign(0x046d, 0xc077);
    // The names fall into three groups: not a HID path at all, the path of an attached device that
    // is no receiver, and a well-formed receiver path with nothing attached behind it. The return
    // code is the same for all, so only the text of the last error, searched for why, tells them
    // apart.
    const struct {
        std::string name;
        const char* why;
    } cases[] = {
        {"", "not a HID device path"},
        {"garbage", "not a HID device path"},
        {"/dev/hidraw99", "not a HID device path"},
        {"hidraw7", "not a HID device path"},
        {platform::sim::hidPath(0x046d, 0xc077, 0, "7&9&0&0000"), "not a receiver's interface (046d:c077"},
        {platform::sim::hidPath(0x2541, 0x2547, 0, "7&ffff&0&0000"), "no such HID interface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with marker values, which a refused name must not touch. The search
        // behaves differently: when it finds nothing, it sets the product number to 0.
        uint32_t hDev = 7;
        uint16_t pid = 9;
        EXPECT_EQ(DNM_OpenDevicePathA(&hDev, c.name.c_str(), &pid), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
        EXPECT_EQ(hDev, 7u);
        EXPECT_EQ(pid, 9u);
        EXPECT_NE(std::string(veltrix_last_error()).find(c.why), std::string::npos) << veltrix_last_error();
    }
    // The attached receiver is the one a fallback to the search would have found. No request seen
    // and a pairing still in place show that no case reached it.
    EXPECT_EQ(machine.model(0).requestsSeen(), 0);
    EXPECT_TRUE(machine.model(0).paired());
}

// The only device attached is not a receiver, so the search fails. The handle keeps its marker,
// the product number is zeroed, and slot 0 is again the first free one. The one handle left open
// is the read event described at kEventsKept.
TEST_F(SessionTest, NoReceiverLeavesEverySlotFree) {
    machine.addForeign(0x845e, 0x0001);
    uint32_t hDev = 0x77;
    uint16_t pid = 0x1111;
    EXPECT_EQ(DNM_OpenDeviceA(&hDev, 1, &pid), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(hDev, 0x77u);
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(getFreeUsbPort(), 0);
    for (const UsbDev& dev : usbDevTable) EXPECT_EQ(dev.iUsbPort, FREE_SLOT);
    EXPECT_EQ(machine.sim.openHandles(), kEventsKept);
}

TEST_F(SessionTest, SlotsHandlesAndNames) {
    // Sixteen sessions fill the table, lowest slot first.
    uint32_t handles[USB_DEV_SLOTS];
    for (int i = 0; i < USB_DEV_SLOTS; ++i) {
        ReceiverSetup setup;
        setup.instance = "7&" + std::to_string(1000 + i) + "&0&0000";
        machine.addReceiver(setup);
        // initUsbDev opens by name without the DNM layer and returns the handle, or 0 on failure.
        // Session i must land in slot i, which holds only while the lowest free slot is taken
        // first.
        handles[i] = initUsbDev(platform::sim::hidPath(0x2541, 0x2547, 0, setup.instance).c_str());
        ASSERT_NE(handles[i], 0u) << i;
        EXPECT_EQ(getUsbPortByHandle(handles[i]), i);
    }
    // With every slot taken, a further name gets 0, and the search for a free slot reports -1,
    // since 0 is a valid slot number.
    EXPECT_EQ(initUsbDev("\\\\?\\hid#vid_2541&pid_2547&mi_00#7&another&0&0000#{x}"), 0u);
    EXPECT_EQ(getFreeUsbPort(), -1);

    // A closed slot is reused with the same handle value.
    EXPECT_EQ(DNM_CloseDevice(handles[5]), 0u);
    // A handle whose slot exists but is free gives RET_LINK_SLOT_FREE, while one that matches no
    // slot gives RET_LINK_NO_SLOT, as BadHandles shows.
    CLink* link = nullptr;
    EXPECT_EQ(getLinkByHandle(handles[5], &link), static_cast<uint32_t>(RET_LINK_SLOT_FREE));
    EXPECT_EQ(DNM_CloseDevice(handles[5]), 0u);  // twice: nothing happens
    // Instances are numbered from 1000, so 1005 is the receiver that had slot 5 before.
    const std::string name5 = platform::sim::hidPath(0x2541, 0x2547, 0, "7&1005&0&0000");
    EXPECT_EQ(initUsbDev(name5.c_str()), handles[5]);
    // The same name twice, and the empty name while sessions are open.
    EXPECT_EQ(DNM_CloseDevice(handles[6]), 0u);
    EXPECT_EQ(initUsbDev(name5.c_str()), 0u);
    EXPECT_EQ(initUsbDev(""), 0u);
    EXPECT_EQ(getFreeUsbPort(), 6);
    // The loop also meets handles[6], which is already closed. That does no harm, because closing
    // twice returns 0. Each of the 16 ports then keeps one event.
    for (uint32_t h : handles) DNM_CloseDevice(h);
    EXPECT_EQ(machine.sim.openHandles(), USB_DEV_SLOTS * kEventsKept);
}

// A receiver is attached and the name carries its vendor and product numbers, yet the soft key
// name gets 0 and slot 0 stays free.
TEST_F(SessionTest, SoftKeysAreNeverOpened) {
    machine.addReceiver();
    EXPECT_EQ(initUsbDev("\\\\?\\hid#vid_2541&pid_2547#qvsoftkey#{x}"), 0u);
    EXPECT_EQ(getFreeUsbPort(), 0);
    EXPECT_EQ(usbDevTable[0].iUsbPort, FREE_SLOT);
}

// Handle 0 is an error everywhere, but closing an unknown nonzero handle counts as done and
// returns 0. The cos calls use the opposite sense: 1 is success and 0 is failure.
TEST_F(SessionTest, BadHandles) {
    CLink* link = nullptr;
    EXPECT_EQ(DNM_CloseDevice(0), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(DNM_CloseDevice(0x12345678), 0u);
    EXPECT_EQ(getLinkByHandle(0, &link), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(getLinkByHandle(0x12345678, &link), static_cast<uint32_t>(RET_LINK_NO_SLOT));
    EXPECT_EQ(DNM_OpenDeviceA(nullptr, 1, nullptr), static_cast<uint32_t>(RET_SDK_NULL_PORT));
    EXPECT_EQ(cosUnlockByHandle(0), 0);
    EXPECT_EQ(cosUnlockByHandle(0x12345678), 0);
    EXPECT_EQ(cosUnlockByHandle(usbDevHandle(3)), 1);  // a slot, even a free one
}

// The hooks keep no state: a second lock of the same name, an unlock without a lock and the empty
// name all return 1.
TEST(LockHooks, LockNothingAndAlwaysSucceed) {
    EXPECT_EQ(cosLockByDevName("dev"), 1);
    EXPECT_EQ(cosLockByDevName("dev"), 1);
    EXPECT_EQ(cosUnlockByDevName("never locked"), 1);
    EXPECT_EQ(cosLockByDevName(""), 1);
    EXPECT_EQ(cosUnlockByDevName(""), 1);
}

TEST_F(SessionTest, ReceiverUnpluggedMidTransaction) {
    const size_t receiver = machine.addReceiver();
    const uint32_t hDev = open();
    ASSERT_NE(hDev, 0u);
    machine.sim.interfaceAt(receiver).reportsBeforeUnplug = 1;  // the request goes out, no answer comes
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    // Closing must work with the device gone and release everything but the kept event, or each
    // unplugged receiver would leak handles.
    EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
    EXPECT_EQ(machine.sim.openHandles(), kEventsKept);
}

// The prefixes match in either letter case, but the digits must stand at their fixed places. In
// the case with no vendor digits everything after them moves forward, so the name is refused.
TEST(ParseVidPid, FixedPositions) {
    struct Case {
        const char* name;
        bool ok;
        uint16_t vid;
        uint16_t pid;
    };
    const Case cases[] = {
        {"\\\\?\\hid#VID_2541&Pid_254F&mi_00#7&1&0&0000#{x}", true, 0x2541, 0x254F},
        {"\\\\?\\hid#vid_abcd&pid_0001#7&1&0&0000#{x}", true, 0xABCD, 0x0001},
        {"\\\\?\\hid#vod_2541&pid_2547#x", false, 0, 0},
        {"\\\\?\\hid#vid_2541&pod_2547#x", false, 0, 0},
        {"\\\\?\\hid#vid_&pid_2547#x", false, 0, 0},
        {"short", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t vid = 7;
        uint16_t pid = 7;
        EXPECT_EQ(parseVidPid(c.name, &vid, &pid), c.ok) << c.name;
        // On failure neither output is written, so both still hold the 7 set before the call.
        EXPECT_EQ(vid, c.ok ? c.vid : 7) << c.name;
        EXPECT_EQ(pid, c.ok ? c.pid : 7) << c.name;
    }
}

}  // namespace

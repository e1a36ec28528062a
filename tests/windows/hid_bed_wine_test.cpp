// The Win32 HID backend against an emulated receiver that Wine's own HID
// stack (winebus, hidclass, hid.dll, SetupAPI) picks up from the hidraw test
// bed. run-hid-bed-under-wine.sh runs each suite in a bed of its own; the
// comment above each suite names the devices it has.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/clear_pairing.h"
#include "link/link_frame.h"
#include "platform/platform.h"
#include "port/usb_hid_api.h"
#include "port/usb_location.h"
#include "port/usb_port_comm.h"
#include "sdk/device_api.h"
#include "sdk/dnm_cmd.h"
#include "support/quiet_view.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/monitor.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"

namespace {

using testsupport::QuietView;

DWORD handleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// The names the device-name list gives, and the product it reports.
std::vector<std::string> listed(uint8_t tryPid254F, uint16_t* pid) {
    devNameEntry list[DEV_NAME_LIST_MAX];
    std::memset(list, 0, sizeof list);
    const int count = PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), tryPid254F, pid);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(list[i].devName);
    return names;
}

// Runs the whole procedure and says how long it took.
ClearOutcome clearOnce(QuietView& view) {
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    uint32_t hDev = 0;
    const ClearOutcome outcome = runClearPairing(view, hDev);
    QueryPerformanceCounter(&end);
    std::printf("whole clear over Wine's HID stack: %.1f ms\n",
                1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    return outcome;
}

// The HID interfaces of the receivers' vendor that Wine lists, and how many
// of them the listing can open and read as that vendor's.
struct VendorInterfaces {
    bool listed = false;  // the system's listing itself answered
    std::vector<std::string> paths;
    int usable = 0;
};

VendorInterfaces vendorInterfaces() {
    VendorInterfaces found;
    platform::Platform& os = platform::os();
    const platform::DevSet set = os.hidInterfaceSet();
    if (set == 0) return found;
    found.listed = true;
    char path[1024];
    for (uint32_t index = 0;; ++index) {
        const platform::WalkResult walk = os.hidInterfacePath(set, index, path, sizeof path);
        if (walk == platform::WalkResult::NoMore) break;
        if (walk == platform::WalkResult::Failed) continue;
        std::string lower(path);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("vid_2541&") != std::string::npos) found.paths.push_back(path);
    }
    os.releaseDevSet(set);
    CUsbHidApi hid;
    hidDevEntry entries[HID_ENUM_MAX];
    found.usable = hid.EnumHidDevices(0x2541, 0, entries, 0, -1);
    return found;
}

// Waits (up to 120 s by the clock) until Wine lists `want` interfaces of the
// receivers' vendor, every one of them usable. Under software emulation,
// with a prefix made moments before, Wine's services have taken more than
// 40 s to start.
void expectVendorInterfaces(int want) {
    VendorInterfaces found = vendorInterfaces();
    for (const ULONGLONG giveUp = GetTickCount64() + 120000;
         (!found.listed || static_cast<int>(found.paths.size()) != want || found.usable != want) &&
         GetTickCount64() < giveUp;) {
        Sleep(100);
        found = vendorInterfaces();
    }
    std::string listed;
    for (const std::string& path : found.paths) listed += "\n  " + path;
    EXPECT_TRUE(found.listed) << "the system's HID listing failed";
    EXPECT_EQ(static_cast<int>(found.paths.size()), want) << "listed:" << listed;
    EXPECT_EQ(found.usable, want) << "listed:" << listed;
}

// Every bed: Wine's HID stack takes the devices in while its services start,
// and again when a node comes back; run first, this waits until it lists
// every interface of the receivers' vendor the bed has: BED_VENDOR_INTERFACES
// of them (1 when unset). A bed of two (a composite device, a 254F device
// beside a receiver) is not ready when the first is listed.
TEST(WineHidBedReady, EveryInterfaceOfTheBedIsListed) {
    const char* given = std::getenv("BED_VENDOR_INTERFACES");
    expectVendorInterfaces(given != nullptr && *given != '\0' ? std::atoi(given) : 1);
}

// A bed whose nodes were removed: waits until Wine lists none of them, so
// the readiness after they come back is judged on the devices plugged in
// again, not on the listing from before they went.
TEST(WineHidBedGone, NoInterfaceOfTheVendorIsListed) { expectVendorInterfaces(0); }

// Bed: a foreign mouse (hidraw0, 046d:c077) and a receiver (hidraw3, port 3
// of a root hub), 64-byte reports.
TEST(WineHidBed, ListsTheReceiverAmongForeignDevices) {
    uint16_t pid = 0;
    const std::vector<std::string> names = listed(1, &pid);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("vid_2541&pid_2547"), std::string::npos) << names[0];
    EXPECT_EQ(pid, 0x2547);
}

// The receiver attached when a monitor opens waits in it: the monitor's
// handle is signalled at once, for a program that waits on it before asking,
// and no longer once the event is taken.
TEST(WineHidBed, AMonitorsHandleIsSignalledForTheReceiversAttached) {
    veltrix_monitor* monitor = veltrix_monitor_open(VELTRIX_MONITOR_PRESENT);
    ASSERT_NE(monitor, nullptr);
    const HANDLE ready = reinterpret_cast<HANDLE>(static_cast<intptr_t>(veltrix_monitor_fd(monitor)));
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
    veltrix_event event{};
    ASSERT_EQ(veltrix_monitor_next(monitor, &event, 0), 1);
    EXPECT_EQ(event.kind, VELTRIX_ARRIVED);
    EXPECT_EQ(event.pid, 0x2547);
    EXPECT_EQ(veltrix_monitor_next(monitor, &event, 0), 0);
    EXPECT_EQ(WaitForSingleObject(ready, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    veltrix_monitor_close(monitor);
}

TEST(WineHidBed, ChipCommandsGoThroughAndEveryHandleIsClosed) {
    const DWORD baseline = handleCount();
    for (int round = 0; round < 2; ++round) {
        uint32_t hDev = 0;
        ASSERT_EQ(DNM_OpenDeviceA(&hDev, 1, nullptr), 0u);
        DNM_CHIP_REPLY reply{};
        ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), 0u);
        EXPECT_EQ(reply.data[0], 0);                                      // a receiver
        EXPECT_NE(DNM_FpcChip592Cmd(hDev, &reply, SUB_MOUSE_CHECK), 0u);  // no paired mouse answers
        EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
    }
    // The path open's named event stays until the transport's next open.
    EXPECT_LE(handleCount(), baseline + 1);
}

TEST(WineHidBed, ReportLengthsAreWindowsOwn) {
    CUsbHidApi hid;
    ASSERT_EQ(hid.OpenByInterface(0x2541, 0x2547, -1), 1);
    EXPECT_EQ(hid.caps.inputReportByteLength, 65);
    EXPECT_EQ(hid.caps.outputReportByteLength, 65);
    EXPECT_TRUE(hid.writeOpen());
}

// The open by hub 1, port 3 (where the bed's receiver sits) finds nothing:
// it fails as it does when the location property cannot be read, leaving
// nothing open.
void expectNoOpenByLocation() {
    EXPECT_TRUE(platform::os().hasLocationProperty());
    EXPECT_FALSE(FindUsbByLocation(0x2541, 0x2547, 1, 3));
    const DWORD baseline = handleCount();
    CUsbPortComm port;
    port.devOption.nPort = 3;
    port.devOption.hubNo = 1;
    port.devOption.rxdFormate = pkgRxdFormate;
    EXPECT_EQ(port.InitialByPort(&port, -1), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_FALSE(port.hid.writeOpen());
    EXPECT_FALSE(port.hid.readOpen());
    EXPECT_EQ(handleCount(), baseline);
}

// The hidraw test bed: Wine 8 puts hidraw devices under its own bus
// (WINEBUS\...) and finds no USB devices, so no device of the "USB"
// enumerator exists and no location text can be read.
TEST(WineHidBedNoUsb, OpenByLocationFailsForLackOfUsbDevices) {
    platform::Platform& os = platform::os();
    const platform::DevSet set = os.usbDeviceSet();
    ASSERT_NE(set, 0u);
    char id[200];
    EXPECT_EQ(os.usbDeviceInstanceId(set, 0, id, sizeof id), platform::WalkResult::NoMore);
    os.releaseDevSet(set);
    expectNoOpenByLocation();
}

// The same bed on a real kernel, in the virtual machine (the receiver on port
// 3 of vhci's root hub, bus 1, a foreign mouse on port 1): Wine's wineusb
// driver lists the kernel's USB devices, the receiver among them with its
// bus and the kernel's number for the device at the end of its instance
// identifier (USB\VID_2541&PID_2547\512&256&1&3; the device number grows
// with each enumeration since the guest started, so a retried one makes it
// 4), but Wine 8 gives none of them a location property. So no location text
// can be read, and the open by hub and port finds nothing.
TEST(WineUsbLocation, TheReceiverIsListedWithoutALocation) {
    platform::Platform& os = platform::os();
    const platform::DevSet set = os.usbDeviceSet();
    ASSERT_NE(set, 0u);
    std::string receiver;
    int located = 0;
    for (uint32_t index = 0;; ++index) {
        char id[200];
        const platform::WalkResult walk = os.usbDeviceInstanceId(set, index, id, sizeof id);
        if (walk == platform::WalkResult::NoMore) break;
        ASSERT_EQ(walk, platform::WalkResult::Ok) << index;
        if (std::strncmp(id, "USB\\VID_2541&PID_2547\\", 22) == 0) receiver = id;
        char location[200];
        if (os.usbDeviceLocation(set, index, location, sizeof location)) ++located;
    }
    os.releaseDevSet(set);
    std::printf("the receiver's USB instance: %s\n", receiver.c_str());
    // Bus 1, then the device's number.
    const size_t bus = receiver.rfind("&1&");
    ASSERT_NE(bus, std::string::npos) << receiver;
    const std::string number = receiver.substr(bus + 3);
    EXPECT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) << receiver;
    EXPECT_EQ(located, 0);
    expectNoOpenByLocation();
}

TEST(WineHidBed, ClearsTheReceiver) {
    QuietView view;
    EXPECT_EQ(clearOnce(view), ClearOutcome::Cleared) << view.result;
    EXPECT_TRUE(view.mark);
}

// Bed: a receiver whose answers are protected with SM4-CBC.
TEST(WineHidBedProtected, ClearsTheReceiver) {
    QuietView view;
    EXPECT_EQ(clearOnce(view), ClearOutcome::Cleared) << view.result;
}

// Bed: a 2541:254F device (hidraw1) and a 2541:2547 receiver (hidraw2).
TEST(WineHidBed254F, TheTryListsOnly254F) {
    uint16_t pid = 0;
    std::vector<std::string> names = listed(1, &pid);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("pid_254f"), std::string::npos) << names[0];
    EXPECT_EQ(pid, 0x254F);
    names = listed(0, &pid);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("pid_2547"), std::string::npos) << names[0];
    EXPECT_EQ(pid, 0x2547);
}

// Bed: one USB device with a keyboard at interface 0 and the receiver at
// interface 1 (both 2541:2547).
TEST(WineHidBedComposite, TheInterfaceFilterPicksTheConfiguredInterface) {
    CUsbHidApi hid;
    hidDevEntry entries[HID_ENUM_MAX];
    ASSERT_EQ(hid.EnumHidDevices(0x2541, 0x2547, entries, 0, 1), 1);
    EXPECT_NE(std::string(entries[0].path).find("&mi_01"), std::string::npos) << entries[0].path;
    ASSERT_EQ(hid.EnumHidDevices(0x2541, 0x2547, entries, 0, 0), 1);
    EXPECT_NE(std::string(entries[0].path).find("&mi_00"), std::string::npos) << entries[0].path;
}

TEST(WineHidBedComposite, ClearsWithInterface1Configured) {
    std::ofstream("wystFile.ini") << "[SE_CONFIG]\r\nqvsWorkVid=0x2541\r\nqvsWorkPid=0x2547\r\nqvsWorkMi=1\r\n";
    QuietView view;
    const ClearOutcome outcome = clearOnce(view);
    std::remove("wystFile.ini");
    EXPECT_EQ(outcome, ClearOutcome::Cleared) << view.result;
}

// Bed: a receiver with numbered reports, which cannot take report ID 0.
TEST(WineHidBedNumbered, EndsInAnErrorOutcome) {
    QuietView view;
    EXPECT_EQ(clearOnce(view), ClearOutcome::InfoFailed) << view.result;
}

// Bed: a receiver with 8-byte reports that is unplugged after one report, so
// its first answer breaks off; then its node is removed and made again.
TEST(WineHidBedUnplug, TimesOutAndClosesEveryHandle) {
    const DWORD baseline = handleCount();
    uint32_t hDev = 0;
    ASSERT_EQ(DNM_OpenDeviceA(&hDev, 1, nullptr), 0u);
    DNM_CHIP_REPLY reply{};
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
    EXPECT_LE(handleCount(), baseline + 1);  // the named event of the path open
}

// Sends the receiver a device-information request of our own, outside any
// session; it answers with one input report.
void askDeviceInfo(const CUsbHidApi& hid, uint8_t seq) {
    uint8_t frame[PKG_OVERHEAD + PDU_HEADER_LEN + 1] = {};
    uint8_t* pdu = frame + PKG_HEADER_LEN;
    pdu[0] = CMD_CHIP & 0xFF;
    pdu[1] = CMD_CHIP >> 8;
    pdu[2] = 1;  // payload length
    pdu[4] = 0x20 + SUB_DEVICE_INFO;
    const uint32_t frameLen = pkgSealFrame(frame, DNM_FRAME_CMD, PKG_MOD_CLEAR, seq, PDU_HEADER_LEN + 1);
    std::vector<uint8_t> report(hid.caps.outputReportByteLength);  // report ID 0, then the frame
    std::memcpy(report.data() + 1, frame, frameLen);
    uint32_t written = 0;
    ASSERT_TRUE(platform::os().writeReport(hid.hWrite, report.data(), static_cast<uint32_t>(report.size()), &written));
}

// Bed: a receiver (hidraw3); the last case pulls it out.
//
// A read given no time to wait ends its wait while the answer just asked for
// is still on its way through Wine's HID stack (in another process); the
// answer and the cancel then race, and over a few hundred rounds each wins
// some. An answer that completed the read before the cancel is handed over,
// one the cancel beat is left for the next read: none is lost.
TEST(WineHidBedReads, AReportCompletingAsTheWaitEndsIsKept) {
    CUsbHidApi hid;
    ASSERT_EQ(hid.OpenByInterface(0x2541, 0x2547, -1), 1);
    ASSERT_TRUE(hid.writeOpen());
    std::vector<uint8_t> in(hid.caps.inputReportByteLength);
    const uint32_t len = static_cast<uint32_t>(in.size());
    const auto read = [&](int32_t waitMs) {
        std::fill(in.begin(), in.end(), 0);
        const uint32_t got = platform::os().readReport(hid.hRead, hid.hEvent, in.data(), len, waitMs);
        if (got == len) {
            EXPECT_EQ(in[1], PKG_HEAD) << "a report that is not the answer";
        }
        return got == len;
    };
    int late = 0;
    for (int round = 0; round < 300; ++round) {
        ASSERT_NO_FATAL_FAILURE(askDeviceInfo(hid, static_cast<uint8_t>(round)));
        if (read(0)) continue;
        ++late;
        ASSERT_TRUE(read(5000)) << "the answer to request " << round << " was lost (" << late - 1
                                << " taken by the next read before it)";
    }
    // Both kinds of round happened, so the race was run.
    EXPECT_GT(late, 0) << "every answer came before its read's wait ended";
    EXPECT_LT(late, 300) << "no answer came before its read's wait ended";
}

// The receiver is pulled out (its node removed: winebus watches /dev) while
// a read waits on it. It sends nothing unasked, so only the removal ends that
// read: it ended without a report, and none may be made of the buffer.
TEST(WineHidBedReads, AReadEndedByARemovalGivesNoReport) {
    CUsbHidApi hid;
    ASSERT_EQ(hid.OpenByInterface(0x2541, 0x2547, -1), 1);
    ASSERT_TRUE(hid.readOpen());
    bool removing = false;
    std::thread pull([&removing] {
        Sleep(2000);  // the read below is waiting by then (checked after it)
        // Wine runs a Unix program as such. Its own DeleteFile says it
        // succeeded but leaves the link in place.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        wchar_t command[] = L"rm /dev/hidraw3";
        removing = CreateProcessW(L"Z:\\bin\\rm", command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process) != FALSE;
        if (removing) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    });
    std::vector<uint8_t> report(hid.caps.inputReportByteLength);
    const ULONGLONG start = GetTickCount64();
    const uint32_t got =
        platform::os().readReport(hid.hRead, hid.hEvent, report.data(), static_cast<uint32_t>(report.size()), 30000);
    const ULONGLONG took = GetTickCount64() - start;
    pull.join();
    hid.CloseHandles();
    ASSERT_TRUE(removing);
    // A read that only began after the removal shows nothing of how a
    // waiting one ends.
    if (took < 1000) GTEST_SKIP() << "the read began after the removal (" << took << " ms): nothing shown";
    EXPECT_EQ(GetFileAttributesW(L"Z:\\dev\\hidraw3"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(took, 20000u) << "the read was not ended by the removal";
}

// The same receiver after its node was removed and made again.
TEST(WineHidBedReplug, OpensAndClearsAgain) {
    QuietView view;
    EXPECT_EQ(clearOnce(view), ClearOutcome::Cleared) << view.result;
}

}  // namespace

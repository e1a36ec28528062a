// The stack over the Linux HID backend, in-process, on the hidraw test bed
// (run through hidbed.py, see CMakeLists.txt for the devices each run has):
// real libudev enumeration, open, ioctl, poll, read and write on nodes served
// by tavrin-hid.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/hidraw_devices.h"
#include "port/usb_location.h"
#include "port/usb_port_comm.h"
#include "sdk/device_api.h"
#include "support/frames.h"
#include "support/location_open.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/errors.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"

namespace {

using platform::INVALID_OS_HANDLE;
using platform::OpenMode;

int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    int count = 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

// The interface paths the backend lists that contain `part`.
std::vector<std::string> pathsWith(const char* part) {
    platform::Platform& os = platform::os();
    std::vector<std::string> out;
    const platform::DevSet set = os.hidInterfaceSet();
    char path[1024];
    for (uint32_t i = 0;; ++i) {
        const platform::WalkResult walk = os.hidInterfacePath(set, i, path, sizeof path);
        if (walk == platform::WalkResult::NoMore) break;
        if (walk == platform::WalkResult::Ok && std::strstr(path, part) != nullptr) out.push_back(path);
    }
    os.releaseDevSet(set);
    return out;
}

// Bed: a receiver (hidraw3, port 3 of bus 91's root hub), a foreign mouse
// (hidraw0) and a device with two numbered collections (hidraw8, pid 2560).
TEST(HidrawBed, ChipCommandsThroughTheDeviceApiLeaveNoDescriptorOpen) {
    const int baseline = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        uint32_t hDev = 0;
        uint16_t pid = 0;
        ASSERT_EQ(DNM_OpenDeviceA(&hDev, 1, &pid), 0u);
        EXPECT_EQ(pid, 0x2547);
        DNM_CHIP_REPLY reply{};
        ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), 0u);
        EXPECT_EQ(reply.data[0], 0);                                      // a receiver
        EXPECT_NE(DNM_FpcChip592Cmd(hDev, &reply, SUB_MOUSE_CHECK), 0u);  // no paired mouse answers
        EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING), 0u);
        EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
        EXPECT_EQ(openDescriptors(), baseline);
    }
}

// The receiver's hub: the root hub (address 1) of bus 91 on the test bed
// (0x5B01); a bed with other buses names it in BED_RECEIVER_HUB (hex).
uint32_t receiverHub() {
    const char* given = std::getenv("BED_RECEIVER_HUB");
    return given != nullptr ? static_cast<uint32_t>(std::strtoul(given, nullptr, 16)) : 0x5B01;
}

TEST(HidrawBed, OpensByHubAndPort) {
    // The receiver is at port 3 of its hub.
    const auto openAt = testsupport::openAtLocation;
    const uint32_t hub = receiverHub();
    EXPECT_TRUE(FindUsbByLocation(0x2541, 0x2547, hub, 3));
    EXPECT_FALSE(FindUsbByLocation(0x2541, 0x2547, 3, hub));
    CUsbPortComm port;
    EXPECT_EQ(openAt(port, hub, 2), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    ASSERT_EQ(openAt(port, hub, 3), 0u);
    EXPECT_EQ(port.hid.caps.inputReportByteLength, 65);
    EXPECT_EQ(port.hid.caps.outputReportByteLength, 65);
    EXPECT_STREQ(locationTable[0].path, pathsWith("pid_2547")[0].c_str());
    CUsbPortComm second;
    EXPECT_EQ(openAt(second, hub, 3), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    port.Close(&port);
    EXPECT_EQ(openAt(second, hub, 3), 0u);
    second.Close(&second);
}

// A stored path opens only while its node is still the device it named: the
// same make is not enough (two identical receivers swap node numbers across
// a replug), the USB device's token in the path must match too. Paths are
// compared as Windows compares them, without regard to case.
TEST(HidrawBed, APathOpensOnlyWhileItNamesTheSameDevice) {
    platform::Platform& os = platform::os();
    const std::vector<std::string> receiver = pathsWith("pid_2547");
    ASSERT_EQ(receiver.size(), 1u);
    std::string upper = receiver[0];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const platform::OsHandle h = os.openDevice(upper.c_str(), OpenMode::Write);
    ASSERT_NE(h, INVALID_OS_HANDLE) << upper;
    os.closeHandle(h);

    std::string other = receiver[0];
    const size_t token = other.find('&', other.find("#hidraw")) + 1;
    other[token] = other[token] == '0' ? '1' : '0';  // another device's token
    EXPECT_EQ(os.openDevice(other.c_str(), OpenMode::Write), INVALID_OS_HANDLE) << other;
    EXPECT_EQ(os.openDevice(other.c_str(), OpenMode::Probe), INVALID_OS_HANDLE) << other;
}

TEST(HidrawBed, NumberedReportsReachOnlyTheirCollection) {
    platform::Platform& os = platform::os();
    const std::vector<std::string> vendor = pathsWith("pid_2560&col01");
    const std::vector<std::string> consumer = pathsWith("pid_2560&col02");
    ASSERT_EQ(vendor.size(), 1u);
    ASSERT_EQ(consumer.size(), 1u);
    const platform::OsHandle readVendor = os.openDevice(vendor[0].c_str(), OpenMode::ReadOverlapped);
    const platform::OsHandle readConsumer = os.openDevice(consumer[0].c_str(), OpenMode::ReadOverlapped);
    const platform::OsHandle write = os.openDevice(vendor[0].c_str(), OpenMode::Write);
    ASSERT_NE(readVendor, INVALID_OS_HANDLE);
    ASSERT_NE(readConsumer, INVALID_OS_HANDLE);
    ASSERT_NE(write, INVALID_OS_HANDLE);
    platform::HidCaps caps{};
    ASSERT_TRUE(os.hidCaps(readConsumer, &caps));
    EXPECT_EQ(caps.inputReportByteLength, 3);
    EXPECT_EQ(caps.outputReportByteLength, 0);
    ASSERT_TRUE(os.hidCaps(readVendor, &caps));
    EXPECT_EQ(caps.inputReportByteLength, 65);

    // Report ID 0 is not one of this device's, and a report must have the
    // collection's output length: such writes fail, as on Windows, before
    // the device sees them (the kernel would send them on).
    uint8_t report[66] = {};
    uint32_t written = 0;
    EXPECT_FALSE(os.writeReport(write, report, 65, &written));
    report[0] = 1;
    EXPECT_FALSE(os.writeReport(write, report, 64, &written));
    EXPECT_FALSE(os.writeReport(write, report, 66, &written));
    const platform::OsHandle writeConsumer = os.openDevice(consumer[0].c_str(), OpenMode::Write);
    ASSERT_NE(writeConsumer, INVALID_OS_HANDLE);
    EXPECT_FALSE(os.writeReport(writeConsumer, report, 65, &written));  // it has no output report
    os.closeHandle(writeConsumer);

    // Asked in its own report ID, the device answers in report 1.
    const std::vector<uint8_t> request = testsupport::linkFrame(0, 1, {0x20, 0x00, 0x01, 0x00, 0x20}, 0x05);
    std::memcpy(report + 1, request.data(), request.size());
    ASSERT_TRUE(os.writeReport(write, report, 65, &written));
    EXPECT_EQ(written, 65u);
    uint8_t in[65] = {};
    EXPECT_EQ(os.readReport(readConsumer, 0, in, 3, 300), 0u);  // not the consumer collection's
    ASSERT_EQ(os.readReport(readVendor, 0, in, sizeof in, 2000), sizeof in);
    EXPECT_EQ(in[0], 1);
    EXPECT_EQ(in[1], 0xAA);
    for (platform::OsHandle h : {readVendor, readConsumer, write}) os.closeHandle(h);
}

// Bed: a receiver with 8-byte reports, unplugged once it has handed over one
// report, so the first answer breaks off in the middle.
TEST(HidrawBedUnplug, AVanishedReceiverTimesOutAndClosesCleanly) {
    const int baseline = openDescriptors();
    uint32_t hDev = 0;
    uint16_t pid = 0;
    ASSERT_EQ(DNM_OpenDeviceA(&hDev, 1, &pid), 0u);
    DNM_CHIP_REPLY reply{};
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    // The next send finds the node gone.
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING), static_cast<uint32_t>(RET_SEND_FAIL));
    EXPECT_EQ(DNM_CloseDevice(hDev), 0u);
    EXPECT_EQ(openDescriptors(), baseline);
    // It cannot be opened again.
    EXPECT_NE(DNM_OpenDeviceA(&hDev, 1, &pid), 0u);
    EXPECT_EQ(openDescriptors(), baseline);
}

}  // namespace

// Bed: one receiver (hidraw3), in a process of its own, so no earlier
// listing has read the node yet.
TEST(HidrawBedShortOfDescriptors, AReadThatRanOutIsNotRememberedAsTheNodesTruth) {
    // A limit that leaves exactly two descriptors free: the node's sysfs
    // directory and its hid device's open, the USB interface's does not.
    std::vector<int> open;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir))
            if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) && std::atoi(entry->d_name) != own)
                open.push_back(std::atoi(entry->d_name));
        closedir(dir);
    }
    rlimit normal{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &normal), 0);
    rlim_t limit = 0;
    for (int free = 0; free < 2; ++limit)
        if (std::find(open.begin(), open.end(), static_cast<int>(limit)) == open.end()) ++free;
    rlimit tight{limit, normal.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const size_t starved = platform::listHidrawInterfaces().size();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &normal), 0);
    EXPECT_EQ(starved, 0u);  // the bed is what we think it is: that read did run out

    for (int look = 0; look < 2; ++look) {
        const std::vector<platform::HidrawInterface> listed = platform::listHidrawInterfaces();
        ASSERT_EQ(listed.size(), 1u) << "look " << look;
        EXPECT_EQ(listed[0].node, "/dev/hidraw3");
        EXPECT_NE(listed[0].path.find("vid_2541&pid_2547"), std::string::npos) << listed[0].path;
    }
}

// Bed: one receiver (hidraw3) whose node only root may open, in a process of
// its own; the test looks as another user (its effective identity).
TEST(HidrawBedNoPermission, APathOpenSaysWhyEveryTime) {
    const std::vector<platform::HidrawInterface> listed = platform::listHidrawInterfaces();
    ASSERT_EQ(listed.size(), 1u);
    const std::string path = listed[0].path;
    ASSERT_EQ(setegid(65534), 0);
    ASSERT_EQ(seteuid(65534), 0);
    // The listing probes the node and notes why it may not be opened; the
    // opens that follow must each give their own reason, the same words.
    devNameEntry names[DEV_NAME_LIST_MAX] = {};
    uint16_t pid = 0;
    EXPECT_EQ(PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(names), 1, &pid), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t hDev = 0;
        EXPECT_EQ(DNM_OpenDevicePathA(&hDev, path.c_str(), &pid), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
        EXPECT_STREQ(veltrix_last_error(), "open /dev/hidraw3: Permission denied") << "attempt " << attempt;
    }
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
}

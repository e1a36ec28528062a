// The device API driven from several threads at once, on the hidraw test
// bed: receivers 2541:2547 (node 3) and 2541:2548 (node 4, which calls itself
// a device of kind 5, so that its answers differ) answer, 2541:2549
// (node 5) never does. Built with ThreadSanitizer in the tsan preset, so a
// race on the library's state fails the run even where the answers come out
// right. The Windows build runs the same cases under Wine, in the same bed,
// through Wine's HID stack (run-hid-bed-under-wine.sh): the one rule on
// threads holds for both libraries.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "veltrix/clear.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/device_api.h"
#include "veltrix/diagnostics.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"

namespace {

using Reply = std::array<uint8_t, 9>;

// The receiver interface with this product identifier, as the listing names it.
std::string pathOf(uint16_t pid) {
    std::vector<veltrix_hid_interface> all(64);
    const int32_t count = veltrix_list_hid_interfaces(all.data(), static_cast<int32_t>(all.size()));
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(all.size()); ++i)
        if (all[i].vid == 0x2541 && all[i].pid == pid && all[i].path[0] != '\0') return all[i].path;
    return "";
}

// The process's open descriptors (Linux) or handles (Windows).
int openDescriptors() {
#ifdef _WIN32
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
#else
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
#endif
}

uint32_t deviceInfo(uint32_t hDev, Reply* reply) {
    DNM_CHIP_REPLY answer{};
    const uint32_t status = DNM_FpcChip592Cmd(hDev, &answer, 0);
    std::memcpy(reply->data(), answer.data, reply->size());
    return status;
}

// Two receivers' device information, asked on two sessions open at once
// (slots 0 and 1, the ones two workers take).
std::array<Reply, 2> referencesOf(const std::string& first, const std::string& second) {
    uint32_t hDev[2] = {};
    std::array<Reply, 2> replies{};
    EXPECT_EQ(DNM_OpenDevicePathA(&hDev[0], first.c_str(), nullptr), 0u) << first;
    EXPECT_EQ(DNM_OpenDevicePathA(&hDev[1], second.c_str(), nullptr), 0u) << second;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(deviceInfo(hDev[i], &replies[i]), 0u) << i;
        DNM_CloseDevice(hDev[i]);
    }
    return replies;
}

// 200 commands on a session of its own, closed and opened again every 50;
// each answer compared with the receiver's own. Counts what went wrong.
struct Worker {
    std::string path;
    Reply expected;
    int failures = 0;
    int crossed = 0;

    void run() {
        uint32_t hDev = 0;
        for (int i = 0; i < 200; ++i) {
            if (i % 50 == 0) {
                if (hDev != 0) DNM_CloseDevice(hDev);
                hDev = 0;
                if (DNM_OpenDevicePathA(&hDev, path.c_str(), nullptr) != 0) {
                    ++failures;
                    return;
                }
            }
            Reply reply{};
            if (deviceInfo(hDev, &reply) != 0)
                ++failures;
            else if (reply != expected)
                ++crossed;
        }
        DNM_CloseDevice(hDev);
    }
};

TEST(Threads, TwoSessionsEachGetTheirOwnAnswersWhileOthersList) {
    const std::string first = pathOf(0x2547);
    const std::string second = pathOf(0x2548);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const std::array<Reply, 2> references = referencesOf(first, second);
    // Counted once both slots' ports have been opened: on Windows a port
    // keeps the named event of its last path until its next open.
    const int descriptorsBefore = openDescriptors();
    Worker a{first, references[0]};
    Worker b{second, references[1]};
    ASSERT_NE(a.expected, b.expected);  // else a crossed answer would pass unseen

    std::atomic<bool> done{false};
    std::atomic<int> listings{0};
    std::thread lister([&] {
        while (!done) {
            devNameEntry list[DEV_NAME_LIST_MAX];
            uint16_t pid = 0;
            if (PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), 1, &pid) > 0) ++listings;
        }
    });
    std::thread ta([&] { a.run(); });
    std::thread tb([&] { b.run(); });
    ta.join();
    tb.join();
    done = true;
    lister.join();

    EXPECT_EQ(a.failures, 0);
    EXPECT_EQ(b.failures, 0);
    EXPECT_EQ(a.crossed, 0);
    EXPECT_EQ(b.crossed, 0);
    EXPECT_GT(listings.load(), 0);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);  // every session closed its ports
}

TEST(Threads, ASilentReceiverHoldsUpNoOtherSession) {
    const std::string silent = pathOf(0x2549);
    const std::string answering = pathOf(0x2547);
    ASSERT_FALSE(silent.empty());
    ASSERT_FALSE(answering.empty());
    uint32_t quiet = 0;
    uint32_t talking = 0;
    ASSERT_EQ(DNM_OpenDevicePathA(&quiet, silent.c_str(), nullptr), 0u);
    ASSERT_EQ(DNM_OpenDevicePathA(&talking, answering.c_str(), nullptr), 0u);

    std::atomic<bool> started{false};
    std::atomic<bool> waiting{true};
    uint32_t silentStatus = 0;
    std::thread stuck([&] {
        Reply reply{};
        started = true;
        silentStatus = deviceInfo(quiet, &reply);
        waiting = false;
    });
    // Its request sent and its wait begun (a moment after it starts).
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Ten whole commands on the other session while the silent one's receive
    // wait (seconds long) is still under way.
    for (int i = 0; i < 10; ++i) {
        Reply reply{};
        EXPECT_EQ(deviceInfo(talking, &reply), 0u) << i;
    }
    EXPECT_TRUE(waiting.load()) << "the silent receiver's wait ended before the other session's commands did";
    stuck.join();
    EXPECT_EQ(silentStatus, static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    // A close waits for a transaction on its session; here none is left.
    DNM_CloseDevice(quiet);
    DNM_CloseDevice(talking);
}

// The library's whole clear on three receivers at once, a thread each: each
// ends in its own receiver's outcome, and the silent one's wait holds up
// neither of the others.
TEST(Threads, TheLibrarysClearsRunSideBySide) {
    const std::string paths[3] = {pathOf(0x2547), pathOf(0x2548), pathOf(0x2549)};
    for (const std::string& path : paths) ASSERT_FALSE(path.empty());
    veltrix_clear_result results[3] = {};
    int32_t outcomes[3] = {};
    std::atomic<bool> silentDone{false};
    std::atomic<int> endedBeforeTheSilentOne{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            outcomes[i] = veltrix_clear_pairing(paths[i].c_str(), &results[i], nullptr, nullptr);
            if (i == 2)
                silentDone = true;
            else if (!silentDone)
                ++endedBeforeTheSilentOne;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(outcomes[0], VELTRIX_CLEARED);
    EXPECT_EQ(outcomes[1], VELTRIX_NOT_RECEIVER);  // it calls itself a device of kind 5
    EXPECT_EQ(outcomes[2], VELTRIX_INFO_FAILED);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i].path, paths[i]) << i;
    EXPECT_EQ(endedBeforeTheSilentOne.load(), 2);
}

}  // namespace

// What the outcome callback of veltrix_clear_pairing may do, through the
// whole stack on the simulated machine: call the library again, on the
// session of a refused receiver that is still open, on other receivers, and
// on a cleared one that is closed by then; and what veltrix_last_error()
// holds while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_machine.h"
#include "veltrix/clear.h"
#include "veltrix/device_api.h"
#include "veltrix/errors.h"
#include "veltrix/ret_codes.h"

namespace {

using testsupport::ReceiverSetup;
using testsupport::SimMachine;

// What the callbacks met, for the test to judge once the clear is over.
struct Seen {
    std::string refused;  // the path of the receiver whose mouse is on
    std::string cleared;  // the path of the one that clears
    uint32_t pathStatus = ~0u;
    std::string pathGiven;
    uint32_t infoStatus = ~0u;
    int32_t refusedAgain = -1;
    int32_t otherOutcome = -1;
    uint32_t clearedPathStatus = ~0u;
    int32_t clearedLookedAt = -1;
};

// Told once its receiver is closed: the handle names no session any more,
// and the receiver opens again.
void onCleared(void* context, const veltrix_clear_result* result) {
    Seen& seen = *static_cast<Seen*>(context);
    char path[DEV_NAME_CHARS];
    seen.clearedPathStatus = DNM_GetDevicePathA(result->handle, path, sizeof path);
    seen.clearedLookedAt = veltrix_get_pairing_status(seen.cleared.c_str(), nullptr);
}

// Told while its receiver is still open: a command on that session must not
// wait for a lock the clear holds, and a clear of another receiver (with a
// callback of its own) runs whole from here.
void onRefused(void* context, const veltrix_clear_result* result) {
    Seen& seen = *static_cast<Seen*>(context);
    char path[DEV_NAME_CHARS] = "";
    seen.pathStatus = DNM_GetDevicePathA(result->handle, path, sizeof path);
    seen.pathGiven = path;
    DNM_CHIP_REPLY reply{};
    seen.infoStatus = DNM_FpcChip592Cmd(result->handle, &reply, SUB_DEVICE_INFO);
    seen.refusedAgain = veltrix_clear_pairing(seen.refused.c_str(), nullptr, nullptr, nullptr);
    seen.otherOutcome = veltrix_clear_pairing(seen.cleared.c_str(), nullptr, onCleared, &seen);
}

TEST(ClearCallback, CallsTheLibraryAgain) {
    SimMachine machine;
    ReceiverSetup mouseOn;
    mouseOn.instance = "7&aaaa&0&0000";
    mouseOn.settings.mouseOn = true;
    ReceiverSetup plain;
    plain.instance = "7&bbbb&0&0000";
    machine.addReceiver(mouseOn);
    const size_t other = machine.addReceiver(plain);
    Seen seen;
    seen.refused = platform::sim::hidPath(0x2541, 0x2547, 0, mouseOn.instance);
    seen.cleared = platform::sim::hidPath(0x2541, 0x2547, 0, plain.instance);

    veltrix_clear_result result{};
    EXPECT_EQ(veltrix_clear_pairing(seen.refused.c_str(), &result, onRefused, &seen), VELTRIX_MOUSE_ON);
    EXPECT_EQ(seen.pathStatus, 0u);
    EXPECT_EQ(seen.pathGiven, seen.refused);
    EXPECT_EQ(seen.infoStatus, 0u);
    // One receiver, one session: the refused one is still the clear's.
    EXPECT_EQ(seen.refusedAgain, VELTRIX_NO_RECEIVER);
    EXPECT_EQ(seen.otherOutcome, VELTRIX_CLEARED);
    EXPECT_FALSE(machine.model(other).paired());
    EXPECT_EQ(seen.clearedPathStatus, static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(seen.clearedLookedAt, VELTRIX_CLEARED);  // opened, asked, closed again
    // The refused receiver's session ended with the clear, after its callback.
    char path[DEV_NAME_CHARS];
    EXPECT_EQ(DNM_GetDevicePathA(result.handle, path, sizeof path), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(veltrix_clear_pairing(seen.refused.c_str(), nullptr, nullptr, nullptr), VELTRIX_MOUSE_ON);
}

// The open's reason is there when the callback begins; a call the callback
// makes replaces it, also for the caller of the clear.
void onNoReceiver(void* context, const veltrix_clear_result*) {
    auto& texts = *static_cast<std::vector<std::string>*>(context);
    texts.push_back(veltrix_last_error());
    DNM_CloseDevice(0);
    texts.push_back(veltrix_last_error());
}

TEST(ClearCallback, ReadsTheReasonBeforeCallingAgain) {
    SimMachine machine;
    const std::string absent = platform::sim::hidPath(0x2541, 0x2547, 0, "7&cccc&0&0000");
    std::vector<std::string> texts;
    EXPECT_EQ(veltrix_clear_pairing(absent.c_str(), nullptr, onNoReceiver, &texts), VELTRIX_NO_RECEIVER);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("no such HID interface"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "");
    EXPECT_STREQ(veltrix_last_error(), "");
}

}  // namespace

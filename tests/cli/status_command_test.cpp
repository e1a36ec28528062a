// `veltrix status` with several receivers on a simulated bus: every listed
// receiver is looked at and shown by its listed path, also one that would not
// open, and the JSON document always carries the verdict's text.
#include "app/cli/status_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "emulator/receiver_model.h"
#include "emulator/sim_receiver.h"
#include "platform/sim/sim_platform.h"

namespace {

// Puts two simulated receivers on one machine and installs it as the process-wide platform for the
// length of a test.
class StatusCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // LC_ALL outranks LANG and the other LC_ variables, so the texts compared do not depend on
        // the locale of whoever runs the tests.
        setenv("LC_ALL", "C.UTF-8", 1);
        for (int i = 0; i < 2; ++i) {
            platform::sim::SimInterface hid;
            // The index goes into the instance part, 7&1a2b3c40 and 7&1a2b3c41, which gives the
            // receivers distinct paths to look for.
            hid.path = platform::sim::hidPath(0x2541, 0x2547, -1, "7&1a2b3c4" + std::to_string(i) + "&0&0000");
            hid.attributes = platform::HidAttributes{0x2541, 0x2547, 0x0100};
            hid.device = &firmware[i];
            machine.addInterface(hid);
        }
        platform::setPlatform(&machine);
    }
    void TearDown() override {
        // Must happen here: the machine is a member and dies with the fixture, after which the
        // installed pointer would dangle.
        platform::setPlatform(nullptr);
        unsetenv("LC_ALL");
    }

    // Declaration order matters: firmware is built from these models, and the machine, which holds
    // pointers to firmware, is destroyed first.
    emu::ReceiverModel receivers[2] = {emu::ReceiverModel({}), emu::ReceiverModel({})};
    emu::SimReceiver firmware[2] = {emu::SimReceiver(receivers[0], 65), emu::SimReceiver(receivers[1], 65)};
    platform::sim::SimPlatform machine;
};

TEST_F(StatusCommand, AReceiverThatWouldNotOpenIsShownBesideTheOthers) {
    // The first one listed cannot be opened for writing (taken, say).
    machine.interfaceAt(0).failOpenWrite = true;
    testing::internal::CaptureStdout();
    // One receiver that would not open is enough for 1, even though the other would clear.
    EXPECT_EQ(statusCommand("", false, false), 1);
    const std::string shown = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(shown.find("path: " + machine.interfaceAt(i).path), std::string::npos) << shown;
    EXPECT_NE(shown.find("no Tavrin receiver found"), std::string::npos) << shown;
    EXPECT_NE(shown.find("a clear would go ahead"), std::string::npos) << shown;

    testing::internal::CaptureStdout();
    EXPECT_EQ(statusCommand("", true, false), 1);
    const nlohmann::json document = nlohmann::json::parse(testing::internal::GetCapturedStdout());
    // ASSERT guards the indexing below, which is undefined on a const array that is too short.
    ASSERT_EQ(document["receivers"].size(), 2u);
    EXPECT_EQ(document["receivers"][0]["path"], machine.interfaceAt(0).path);
    EXPECT_EQ(document["receivers"][0]["outcome"], "no_receiver");
    EXPECT_EQ(document["receivers"][1]["text"], nullptr);  // it would clear
    // The document carries the Chinese text, although the plain output above was English under the
    // same locale.
    EXPECT_EQ(document["text"], "没有找到Tavrin的设备");
}

TEST_F(StatusCommand, TheDocumentHasItsTextWhenEveryReceiverWouldClear) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(statusCommand("", true, false), 0);
    const nlohmann::json document = nlohmann::json::parse(testing::internal::GetCapturedStdout());
    EXPECT_EQ(document["outcome"], "would_clear");
    // A null text and an absent key are different results, and reading an absent key from a const
    // document is not allowed, so presence is settled first.
    ASSERT_TRUE(document.contains("text"));
    EXPECT_EQ(document["text"], nullptr);
}

}  // namespace

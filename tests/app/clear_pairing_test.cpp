// What a front shows as the library's clear runs, on a simulated machine: the
// order of the view's steps, the outcome's text shown while a refusing
// receiver is still open and after a cleared one is closed, and the caller's
// handle member.
#include "app/clear_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_machine.h"
#include "veltrix/device_api.h"

namespace {

using Log = std::vector<std::string>;

// Turns each view call into one log line, so a whole run compares as a list. The handle is held by
// reference because the procedure changes it after the view is built; both the log and the handle
// must outlive the view.
struct RecordingView : ClearPairingView {
    Log& log;
    const uint32_t& hDev;
    RecordingView(Log& l, const uint32_t& handle) : log(l), hDev(handle) {}
    void enableButton(bool enabled) override { log.push_back(enabled ? "button on" : "button off"); }
    void showSuccessMark(bool shown) override { log.push_back(shown ? "mark shown" : "mark hidden"); }
    void setSuccessText(const char* text) override { log.push_back(std::string("mark: ") + text); }
    void setResultText(const char* text) override {
        std::string line = std::string("result: ") + text;
        // Whether the session the handle names is still open as the text is shown.
        char path[DEV_NAME_CHARS];
        // An empty text only wipes the previous result and a handle of 0 names no session, so
        // neither gets a suffix. Otherwise a path lookup that returns 0 counts as the session
        // still being open.
        if (text[0] != '\0' && hDev != 0)
            line += DNM_GetDevicePathA(hDev, path, sizeof path) == 0 ? " (open)" : " (closed)";
        log.push_back(line);
    }
    // Records the pause without sleeping, so the 700 ms of a successful run costs the test no
    // time.
    void wait(uint32_t ms) override { log.push_back("wait " + std::to_string(ms)); }
};

// Pins when the session closes relative to the text: a cleared receiver is already closed as its
// result appears, while both refusals are shown with the session open. The mark and the pause
// belong to success alone, and the button comes back last in each row.
TEST(ClearPairing, TheViewInTheProceduresOrder) {
    const struct {
        const char* what;
        bool mouseOn;
        uint8_t kind;
        ClearOutcome outcome;
        Log log;
    } rows[] = {
        {"cleared", false, 0, ClearOutcome::Cleared,
         {"button off", "mark hidden", "result: ", "result: 清除接收器配对成功 (closed)", "mark shown", "mark: 成功",
          "wait 700", "button on"}},
        {"mouse on", true, 0, ClearOutcome::MouseStillOn,
         {"button off", "mark hidden", "result: ", "result: 请关闭配对鼠标,否则配对清除不掉 (open)", "button on"}},
        {"not a receiver", false, 5, ClearOutcome::NotReceiver,
         {"button off", "mark hidden", "result: ", "result: 不是接收器 (open)", "button on"}},
    };
    // Each row gets its own machine, so a pairing cleared by one row cannot affect the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::SimMachine machine;
        testsupport::ReceiverSetup setup;
        setup.settings.mouseOn = row.mouseOn;
        setup.settings.deviceKind = row.kind;
        machine.addReceiver(setup);
        Log log;
        uint32_t hDev = 0;
        RecordingView view(log, hDev);
        EXPECT_EQ(runClearPairing(view, hDev), row.outcome);
        EXPECT_EQ(log, row.log);
        EXPECT_NE(hDev, 0u);  // the session's handle stays in the member
        // A refusal must leave the receiver paired; only the cleared outcome may remove the
        // pairing.
        EXPECT_EQ(machine.model(0).paired(), row.outcome != ClearOutcome::Cleared);
    }
}

TEST(ClearPairing, NoReceiverLeavesTheLastHandleInTheMember) {
    testsupport::SimMachine machine;
    Log log;
    // A nonzero value that no session has: it makes the view add its suffix, which reads
    // "(closed)" because the path lookup fails, and it shows below that a run which finds nothing
    // does not overwrite the member.
    uint32_t hDev = 0x5150;
    RecordingView view(log, hDev);
    EXPECT_EQ(runClearPairing(view, hDev), ClearOutcome::NotFound);
    EXPECT_EQ(log, (Log{"button off", "mark hidden", "result: ", "result: 没有找到Tavrin的设备 (closed)",
                        "button on"}));
    EXPECT_EQ(hDev, 0x5150u);
}

TEST(ClearPairing, APathNamesTheReceiverCleared) {
    testsupport::SimMachine machine;
    testsupport::ReceiverSetup second;
    second.instance = "7&2b3c4d5e&0&0000";
    machine.addReceiver();
    const size_t index = machine.addReceiver(second);
    Log log;
    uint32_t hDev = 0;
    RecordingView view(log, hDev);
    veltrix_clear_result result;
    // The path given is the second receiver's, so a procedure that simply took the first one found
    // would fail the two pairing checks below.
    EXPECT_EQ(runClearPairing(view, hDev, machine.sim.interfaceAt(1).path, &result), ClearOutcome::Cleared);
    EXPECT_EQ(std::string(result.path), machine.sim.interfaceAt(index).path);
    EXPECT_TRUE(machine.model(0).paired());
    EXPECT_FALSE(machine.model(1).paired());
}

}  // namespace

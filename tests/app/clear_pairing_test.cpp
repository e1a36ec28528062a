// The clear-pairing procedure with a recording view and a scripted device
// API: every outcome, and the order of everything it does.
#include "app/clear_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pairing_status.h"
#include "veltrix/ret_codes.h"

namespace {

using Log = std::vector<std::string>;

struct RecordingView : ClearPairingView {
    Log& log;
    explicit RecordingView(Log& l) : log(l) {}
    void enableButton(bool enabled) override { log.push_back(enabled ? "button on" : "button off"); }
    void showSuccessMark(bool shown) override { log.push_back(shown ? "mark shown" : "mark hidden"); }
    void setSuccessText(const char* text) override { log.push_back(std::string("mark: ") + text); }
    void setResultText(const char* text) override { log.push_back(std::string("result: ") + text); }
    void wait(uint32_t ms) override { log.push_back("wait " + std::to_string(ms)); }
};

struct ScriptedApi : DeviceApi {
    Log& log;
    uint32_t openResult = 0;
    uint32_t results[4] = {0, RET_DRIVER_TIMEOUT, 0, 0};  // by sub-command
    uint8_t deviceKind = 0;
    explicit ScriptedApi(Log& l) : log(l) {}
    uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) override {
        log.push_back("open " + std::to_string(selector) + (pid != nullptr && *pid == 0 ? " pid0" : ""));
        if (openResult == 0) *hDev = 0x5150;
        return openResult;
    }
    uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) override {
        log.push_back("chip " + std::to_string(subCmd) + (hDev == 0x5150 ? "" : " wrong handle"));
        if (results[subCmd] == 0) reply->data[0] = subCmd == 0 ? deviceKind : 0x77;
        return results[subCmd];
    }
    uint32_t closeDevice(uint32_t hDev) override {
        log.push_back(hDev == 0x5150 ? "close" : "close wrong handle");
        return 0;
    }
};

const Log kStart = {"button off", "mark hidden", "result: ", "open 1 pid0"};

Log expected(std::initializer_list<std::string> rest) {
    Log log = kStart;
    log.insert(log.end(), rest);
    log.push_back("button on");
    return log;
}

struct Row {
    const char* what;
    uint32_t open;
    uint32_t info;
    uint8_t kind;
    uint32_t mouse;
    uint32_t clear;
    ClearOutcome outcome;
    Log log;
};

TEST(ClearPairing, EveryOutcomeInItsOrder) {
    const Row rows[] = {
        {"no device", RET_SDK_BAD_HANDLE, 0, 0, 1, 0, ClearOutcome::NotFound,
         expected({"result: 没有找到Tavrin的设备"})},
        {"information fails", 0, RET_DRIVER_TIMEOUT, 0, 1, 0, ClearOutcome::InfoFailed,
         expected({"chip 0", "result: 获取设备信息失败", "close"})},
        {"not a receiver", 0, 0, 1, 1, 0, ClearOutcome::NotReceiver,
         expected({"chip 0", "result: 不是接收器", "close"})},
        {"mouse still on", 0, 0, 0, 0, 0, ClearOutcome::MouseStillOn,
         expected({"chip 0", "chip 1", "result: 请关闭配对鼠标,否则配对清除不掉", "close"})},
        {"clear refused", 0, 0, 0, 0x10101, 0x10005, ClearOutcome::ClearFailed,
         expected({"chip 0", "chip 1", "chip 3", "result: 清除失败", "close"})},
        {"mouse check times out, then cleared", 0, 0, 0, RET_DRIVER_TIMEOUT, 0, ClearOutcome::Cleared,
         expected({"chip 0", "chip 1", "chip 3", "close", "result: 清除接收器配对成功", "mark shown", "mark: 成功",
                   "wait 700"})},
        {"mouse answers oddly, then cleared", 0, 0, 0, RET_CHIP_NOT_THIS_ANSWER, 0, ClearOutcome::Cleared,
         expected({"chip 0", "chip 1", "chip 3", "close", "result: 清除接收器配对成功", "mark shown", "mark: 成功",
                   "wait 700"})},
    };
    for (const Row& row : rows) {
        Log log;
        RecordingView view(log);
        ScriptedApi api(log);
        api.openResult = row.open;
        api.results[0] = row.info;
        api.deviceKind = row.kind;
        api.results[1] = row.mouse;
        api.results[3] = row.clear;
        uint32_t hDev = 0;
        EXPECT_EQ(runClearPairing(api, view, hDev), row.outcome) << row.what;
        EXPECT_EQ(log, row.log) << row.what;
        EXPECT_EQ(hDev, row.open == 0 ? 0x5150u : 0u) << row.what;
    }
}

TEST(ClearPairing, ASecondRunStartsClean) {
    Log log;
    RecordingView view(log);
    ScriptedApi api(log);
    uint32_t hDev = 0;
    ASSERT_EQ(runClearPairing(api, view, hDev), ClearOutcome::Cleared);
    log.clear();
    api.openResult = RET_SDK_BAD_HANDLE;
    EXPECT_EQ(runClearPairing(api, view, hDev), ClearOutcome::NotFound);
    EXPECT_EQ(log, expected({"result: 没有找到Tavrin的设备"}));
    EXPECT_EQ(hDev, 0x5150u);  // the last handle stays in the member
}

// A look at the receiver sends the clear's first two commands at most, never
// the one that clears, and closes what it opened.
TEST(PairingStatus, LooksWithoutClearing) {
    const struct {
        const char* what;
        uint32_t open, info;
        uint8_t kind;
        uint32_t mouse;
        ClearOutcome verdict;
        Log log;
    } rows[] = {
        {"no receiver", RET_SDK_BAD_HANDLE, 0, 0, 0, ClearOutcome::NotFound, {"open 1 pid0"}},
        {"information fails",
         0,
         RET_DRIVER_TIMEOUT,
         0,
         0,
         ClearOutcome::InfoFailed,
         {"open 1 pid0", "chip 0", "close"}},
        {"not a receiver", 0, 0, 1, 0, ClearOutcome::NotReceiver, {"open 1 pid0", "chip 0", "close"}},
        {"mouse on", 0, 0, 0, 0, ClearOutcome::MouseStillOn, {"open 1 pid0", "chip 0", "chip 1", "close"}},
        {"would clear",
         0,
         0,
         0,
         RET_DRIVER_TIMEOUT,
         ClearOutcome::Cleared,
         {"open 1 pid0", "chip 0", "chip 1", "close"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Log log;
        ScriptedApi api(log);
        api.openResult = row.open;
        api.results[0] = row.info;
        api.deviceKind = row.kind;
        api.results[1] = row.mouse;
        const PairingStatus status = lookAtReceiver(api);
        EXPECT_EQ(status.verdict, row.verdict);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(status.infoRead, row.open == 0 && row.info == 0);
        if (status.infoRead) {
            EXPECT_EQ(status.info[0], row.kind);
        }
        EXPECT_EQ(status.mouseAnswered, row.verdict == ClearOutcome::MouseStillOn);
    }
}

}  // namespace

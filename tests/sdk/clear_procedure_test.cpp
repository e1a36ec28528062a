// The clear-pairing procedure and the look without clearing, over a scripted
// device API: every outcome, the order of everything they do (a failure told
// while the receiver is still open, a clear once it is closed), and the
// outcomes' keys and texts.
#include "sdk/clear_procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltrix/ret_codes.h"

namespace {

using Log = std::vector<std::string>;
// An arbitrary nonzero value, so a call made with a zero or mistaken handle shows up in the log.
constexpr uint32_t HANDLE = 0x5150;

// A device API that returns scripted codes and writes down its calls. The log is a reference
// shared with logOutcome, so device calls and the callback land in a single sequence and their
// relative order can be compared.
struct ScriptedApi : veltrix::DeviceApi {
    Log& log;
    uint32_t openResult = 0;
    // Left as they are, these values lead to a successful clear: the information is read, the
    // mouse check times out, and the clearing command returns 0. Tests that never call script()
    // rely on this.
    uint32_t results[4] = {0, RET_DRIVER_TIMEOUT, 0, 0};  // by sub-command
    uint8_t deviceKind = 0;
    explicit ScriptedApi(Log& l) : log(l) {}
    // What the open and each command return, and the device kind the information gives.
    void script(uint32_t open, uint32_t info, uint8_t kind, uint32_t mouse, uint32_t clear = 0) {
        openResult = open;
        results[0] = info;
        deviceKind = kind;
        results[1] = mouse;
        results[3] = clear;
    }
    uint32_t open(uint32_t* hDev, const std::string& how) {
        log.push_back(how);
        // The handle is written only when the open succeeds, so after a failed open the expected 0
        // has to come from the procedure itself.
        if (openResult == 0) *hDev = HANDLE;
        return openResult;
    }
    uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t*) override {
        return open(hDev, "open " + std::to_string(selector));
    }
    uint32_t openDevicePath(uint32_t* hDev, const char* path, uint16_t*) override {
        return open(hDev, std::string("open ") + path);
    }
    uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) override {
        log.push_back("chip " + std::to_string(subCmd) + (hDev == HANDLE ? "" : " wrong handle"));
        // Like the return code, the reply depends on the script: it is filled only on success.
        // Commands other than 0 give 0x77, which no row uses as a device kind, so a mouse reply
        // mistaken for the device information would be noticed.
        if (results[subCmd] == 0) reply->data[0] = subCmd == 0 ? deviceKind : 0x77;
        return results[subCmd];
    }
    uint32_t closeDevice(uint32_t hDev) override {
        log.push_back(hDev == HANDLE ? "close" : "close wrong handle");
        return 0;
    }
    // This call is not logged, so the rows leave open when the path is fetched. They check only
    // that it reaches the result and the callback.
    void devicePath(uint32_t, char* path) override { std::snprintf(path, DEV_NAME_CHARS, "P"); }
};

// The path is appended even when it is empty, which is why the expected entry for a failed open
// ends in a space: "told no_receiver ".
void logOutcome(void* context, const veltrix_clear_result* result) {
    static_cast<Log*>(context)->push_back(std::string("told ") + veltrix_outcome_key(result->outcome) + " " +
                                          result->path);
}

struct Row {
    const char* what;
    uint32_t open, info;
    uint8_t kind;
    uint32_t mouse, clear;
    int32_t outcome;
    Log log;
};

TEST(ClearProcedure, EveryOutcomeInItsOrder) {
    // In the failing rows "told" precedes "close"; in the cleared ones it follows. A mouse check
    // of 0 stops the procedure, because the mouse is on. The nonzero codes scripted here, whether
    // timeout, odd answer or status 0x10101, let it go on to command 3.
    const Row rows[] = {
        {"no device", RET_SDK_BAD_HANDLE, 0, 0, 1, 0, VELTRIX_NO_RECEIVER, {"open 1", "told no_receiver "}},
        {"information fails", 0, RET_DRIVER_TIMEOUT, 0, 1, 0, VELTRIX_INFO_FAILED,
         {"open 1", "chip 0", "told info_failed P", "close"}},
        {"not a receiver", 0, 0, 1, 1, 0, VELTRIX_NOT_RECEIVER, {"open 1", "chip 0", "told not_receiver P", "close"}},
        {"mouse still on", 0, 0, 0, 0, 0, VELTRIX_MOUSE_ON,
         {"open 1", "chip 0", "chip 1", "told mouse_on P", "close"}},
        {"clear refused", 0, 0, 0, 0x10101, 0x10005, VELTRIX_CLEAR_REFUSED,
         {"open 1", "chip 0", "chip 1", "chip 3", "told clear_refused P", "close"}},
        {"mouse check times out, then cleared", 0, 0, 0, RET_DRIVER_TIMEOUT, 0, VELTRIX_CLEARED,
         {"open 1", "chip 0", "chip 1", "chip 3", "close", "told cleared P"}},
        {"mouse answers oddly, then cleared", 0, 0, 0, RET_CHIP_NOT_THIS_ANSWER, 0, VELTRIX_CLEARED,
         {"open 1", "chip 0", "chip 1", "chip 3", "close", "told cleared P"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Log log;
        ScriptedApi api(log);
        api.script(row.open, row.info, row.kind, row.mouse, row.clear);
        // Nothing is set here, so the fields compared below have to be filled by the procedure,
        // also when the open fails.
        veltrix_clear_result result;
        EXPECT_EQ(veltrix::clearPairing(api, nullptr, &result, logOutcome, &log), row.outcome);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(result.outcome, row.outcome);
        // The handle stays in the result after the device is closed, so a caller can still read
        // which session it was.
        EXPECT_EQ(result.handle, row.open == 0 ? HANDLE : 0u);
        EXPECT_STREQ(result.path, row.open == 0 ? "P" : "");
    }
}

TEST(ClearProcedure, APathOpensThatDeviceAndNoResultOrCallbackIsNeeded) {
    Log log;
    ScriptedApi api(log);
    EXPECT_EQ(veltrix::clearPairing(api, "\\\\?\\hid#x", nullptr, nullptr, nullptr), VELTRIX_CLEARED);
    // No "told" entry appears, as there is no callback, yet the commands and the close are the
    // same as with one.
    EXPECT_EQ(log, (Log{"open \\\\?\\hid#x", "chip 0", "chip 1", "chip 3", "close"}));
    log.clear();
    EXPECT_EQ(veltrix::clearPairing(api, "", nullptr, nullptr, nullptr), VELTRIX_CLEARED);
    EXPECT_EQ(log.front(), "open 1");  // empty: the library's own choice
}

// A look sends the clear's first two commands at most, never the one that
// clears, and closes what it opened.
TEST(PairingStatus, LooksWithoutClearing) {
    // The verdict is what a clear would come to. VELTRIX_CLEARED in the last row therefore means
    // that nothing stands in the way; its log has no "chip 3".
    const struct {
        const char* what;
        uint32_t open, info;
        uint8_t kind;
        uint32_t mouse;
        int32_t verdict;
        Log log;
    } rows[] = {
        {"no receiver", RET_SDK_BAD_HANDLE, 0, 0, 0, VELTRIX_NO_RECEIVER, {"open 1"}},
        {"information fails", 0, RET_DRIVER_TIMEOUT, 0, 0, VELTRIX_INFO_FAILED, {"open 1", "chip 0", "close"}},
        {"not a receiver", 0, 0, 1, 0, VELTRIX_NOT_RECEIVER, {"open 1", "chip 0", "close"}},
        {"mouse on", 0, 0, 0, 0, VELTRIX_MOUSE_ON, {"open 1", "chip 0", "chip 1", "close"}},
        {"would clear", 0, 0, 0, RET_DRIVER_TIMEOUT, VELTRIX_CLEARED, {"open 1", "chip 0", "chip 1", "close"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Log log;
        ScriptedApi api(log);
        // The clear result keeps its default of 0. A command 3 sent by mistake would succeed, so
        // it is the log that would reveal it.
        api.script(row.open, row.info, row.kind, row.mouse);
        veltrix_pairing_status status;
        EXPECT_EQ(veltrix::pairingStatus(api, nullptr, &status), row.verdict);
        EXPECT_EQ(status.verdict, row.verdict);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(status.info_read, row.open == 0 && row.info == 0 ? 1 : 0);
        if (status.info_read != 0) {
            // In the mouse-on row the second reply carries 0x77, yet info[0] must still be the
            // kind, 0. The answer to the mouse check must not overwrite the device information.
            EXPECT_EQ(status.info[0], row.kind);
        }
        // Asked and answered differ in the "would clear" row: the check was sent, giving 1, but
        // timed out, giving 0. In the rows that stop earlier both are 0.
        EXPECT_EQ(status.mouse_asked, row.open == 0 && row.info == 0 && row.kind == 0 ? 1 : 0);
        EXPECT_EQ(status.mouse_answered, row.verdict == VELTRIX_MOUSE_ON ? 1 : 0);
        EXPECT_STREQ(status.path, row.open == 0 ? "P" : "");
    }
}

TEST(OutcomeTexts, KeysTextsAndEnglishByValue) {
    // The strings are spelled out here, so a changed key or text fails the test. The values -1 and
    // 6 name no outcome and must give an empty string, not a null pointer, which EXPECT_STREQ
    // would tell apart.
    const struct {
        int32_t outcome;
        const char *key, *text, *english;
    } rows[] = {
        {VELTRIX_CLEARED, "cleared", "清除接收器配对成功", "pairing data cleared"},
        {VELTRIX_NO_RECEIVER, "no_receiver", "没有找到Tavrin的设备", "no Tavrin receiver found"},
        {VELTRIX_INFO_FAILED, "info_failed", "获取设备信息失败", "the device information could not be read"},
        {VELTRIX_NOT_RECEIVER, "not_receiver", "不是接收器", "the device is not a receiver"},
        {VELTRIX_MOUSE_ON, "mouse_on", "请关闭配对鼠标,否则配对清除不掉",
         "switch the paired mouse off, or the pairing cannot be cleared"},
        {VELTRIX_CLEAR_REFUSED, "clear_refused", "清除失败", "the receiver refused to clear"},
        {-1, "", "", ""},
        {6, "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.outcome);
        EXPECT_STREQ(veltrix_outcome_key(row.outcome), row.key);
        EXPECT_STREQ(veltrix_outcome_text(row.outcome), row.text);
        EXPECT_STREQ(veltrix_outcome_english(row.outcome), row.english);
    }
}

}  // namespace

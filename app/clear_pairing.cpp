#include "app/clear_pairing.h"

#include <cstring>

namespace {

class RealDeviceApi final : public DeviceApi {
public:
    uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) override {
        return DNM_OpenDeviceA(hDev, selector, pid);
    }
    uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) override {
        return DNM_FpcChip592Cmd(hDev, reply, subCmd);
    }
    uint32_t closeDevice(uint32_t hDev) override { return DNM_CloseDevice(hDev); }
};

// The failure paths show their text before the device is closed.
ClearOutcome failAndClose(DeviceApi& api, ClearPairingView& view, uint32_t hDev, ClearOutcome outcome) {
    view.setResultText(outcomeText(outcome));
    api.closeDevice(hDev);
    return outcome;
}

ClearOutcome run(DeviceApi& api, ClearPairingView& view, uint32_t& hDev) {
    uint16_t pid = 0;
    if (api.openDevice(&hDev, CLEAR_OPEN_SELECTOR, &pid) != 0) {
        view.setResultText(outcomeText(ClearOutcome::NotFound));
        return ClearOutcome::NotFound;  // nothing is open, nothing to close
    }
    // One reply buffer serves all three commands; each writes its 9 result
    // bytes at the start, and only on success.
    uint8_t reply[16];
    std::memset(reply, 0, sizeof reply);
    DNM_CHIP_REPLY* chipReply = reinterpret_cast<DNM_CHIP_REPLY*>(reply);
    if (api.chipCommand(hDev, chipReply, SUB_DEVICE_INFO) != 0)
        return failAndClose(api, view, hDev, ClearOutcome::InfoFailed);
    if (reply[0] != 0) return failAndClose(api, view, hDev, ClearOutcome::NotReceiver);
    // Only a success means a paired mouse answered; any failure lets us go on.
    if (api.chipCommand(hDev, chipReply, SUB_MOUSE_CHECK) == 0)
        return failAndClose(api, view, hDev, ClearOutcome::MouseStillOn);
    if (api.chipCommand(hDev, chipReply, SUB_CLEAR_PAIRING) != 0)
        return failAndClose(api, view, hDev, ClearOutcome::ClearFailed);
    api.closeDevice(hDev);
    view.setResultText(outcomeText(ClearOutcome::Cleared));
    view.showSuccessMark(true);
    view.setSuccessText(SUCCESS_MARK_TEXT);
    view.wait(SUCCESS_PAUSE_MS);
    return ClearOutcome::Cleared;
}

}  // namespace

const char* const SUCCESS_MARK_TEXT = "成功";

const char* outcomeText(ClearOutcome outcome) {
    switch (outcome) {
        case ClearOutcome::NotFound:
            return "没有找到Tavrin的设备";
        case ClearOutcome::InfoFailed:
            return "获取设备信息失败";
        case ClearOutcome::NotReceiver:
            return "不是接收器";
        case ClearOutcome::MouseStillOn:
            return "请关闭配对鼠标,否则配对清除不掉";
        case ClearOutcome::ClearFailed:
            return "清除失败";
        case ClearOutcome::Cleared:
            return "清除接收器配对成功";
    }
    return "";
}

DeviceApi& realDeviceApi() {
    static RealDeviceApi api;
    return api;
}

ClearOutcome runClearPairing(DeviceApi& api, ClearPairingView& view, uint32_t& hDev) {
    view.enableButton(false);
    view.showSuccessMark(false);
    view.setResultText("");
    const ClearOutcome outcome = run(api, view, hDev);
    view.enableButton(true);
    return outcome;
}

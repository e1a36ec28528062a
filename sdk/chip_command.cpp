#include <cstring>
#include <mutex>

#include "common/last_error.h"
#include "common/trace.h"
#include "platform/thread_count.h"
#include "port/port_table.h"
#include "sdk/device_api.h"
#include "sdk/dnm_cmd.h"
#include "sdk/session_table.h"
#include "veltrix/ret_codes.h"

uint32_t DNM_FpcChip592Cmd(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) {
    veltrix::clearFailure();
    // Not cleared: init sets every field, and every byte of the frame buffer
    // that is sent or read is written first.
    DNM_CMD cmd;
    cmd.init(CMD_CHIP);
    // One transaction at a time on a session (a close waits for it too);
    // other sessions go on meanwhile. On the serial line every session
    // shares one port, so there one transaction at a time in all. With no
    // other thread in the process (none can start during the call) there is
    // nothing to keep apart.
    const int slot = getUsbPortByHandle(hDev);
    const veltrix::TraceSession traced(slot);
    std::unique_lock<std::mutex> session;
    std::unique_lock<std::mutex> line;
    if (platform::mayHaveOtherThreads()) {
        if (hDev != 0 && slot >= 0) session = std::unique_lock<std::mutex>(usbDevTable[slot].session);
        if (usbMode == 0) line = std::unique_lock<std::mutex>(serialLineLock());
    }
    uint32_t result = getLinkByHandle(hDev, &cmd.link);
    if (result != 0) return result;
    // Nothing is sent for a command the device API cannot express or an
    // answer it would have nowhere to put.
    if (reply == nullptr) return RET_SDK_NULL_PORT;
    if (subCmd > SUB_CMD_MAX) return RET_SDK_BAD_PARAM;

    const uint8_t commandByte = static_cast<uint8_t>(0x20 + subCmd);
    cmd.addByte(commandByte);
    result = cmd.dnmTxdAndRxd();
    if (result != 0) return result;
    result = cmd.getRet();
    if (result != 0) return result;

    uint8_t answer[128];
    uint32_t answerLen = sizeof answer;
    // Not examined on purpose: a payload too large for the buffer leaves the
    // length at 128, and the length check below then rejects the answer.
    cmd.getRsp(answer, &answerLen);
    if (answerLen != CHIP_REPLY_PAYLOAD_LEN || answer[0] != commandByte) {
        VELTRIX_TRACE("chip command 0x%02X: not its answer (%u bytes)", commandByte, answerLen);
        return RET_CHIP_NOT_THIS_ANSWER;
    }
    std::memcpy(reply->data, answer + 1, sizeof reply->data);
    return RET_DRIVER_OK;
}

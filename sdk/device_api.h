// The device API through which the clear-pairing procedure talks to a receiver.
#pragma once

#include <cstdint>

// The nine result bytes of a chip command's answer (answer payload bytes 1..9).
struct DNM_CHIP_REPLY {
    uint8_t data[9];
};

// The chip command code every chip command carries in its request PDU.
constexpr uint32_t CMD_CHIP = 0x0020;
// Sub-commands; the command byte sent is 0x20 + subCmd.
constexpr uint32_t SUB_DEVICE_INFO = 0;    // reply byte 0: 0 = the device is a receiver
constexpr uint32_t SUB_MOUSE_CHECK = 1;    // succeeds while a paired mouse is on
constexpr uint32_t SUB_CLEAR_PAIRING = 3;  // the receiver clears its pairing data
constexpr uint32_t SUB_CMD_MAX = 0xDF;     // beyond this the command byte would not fit
constexpr uint32_t CHIP_REPLY_PAYLOAD_LEN = 10;
// The answer arrived but is not this command's answer (length or echo byte).
constexpr uint32_t RET_CHIP_NOT_THIS_ANSWER = 1;

// Lists the receivers, opens one of them into a free session slot and hands
// back its handle: 0, or RET_SDK_BAD_HANDLE when no session could be opened.
// `selector` and `pid` go to the device-name list unchanged (1 = try 0x254F).
uint32_t DNM_OpenDeviceA(uint32_t* hDev, uint8_t selector, uint16_t* pid);
// RET_SDK_BAD_HANDLE for 0; otherwise 0, also for a handle of no open session.
uint32_t DNM_CloseDevice(uint32_t hDev);

// Sends one chip command to the device of `hDev` and, on 0, fills `reply`.
// On any other result `reply` is left as it was.
uint32_t DNM_FpcChip592Cmd(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd);

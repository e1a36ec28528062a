// Runs the three chip commands of the clear-pairing procedure against an
// emulated receiver through the real transaction, link and framing code, and
// prints every frame that crosses the port.
#include <cstdio>
#include <cstring>

#include "emulator/emu_link_port.h"
#include "emulator/receiver_model.h"
#include "sdk/device_api.h"
#include "sdk/session_table.h"
#include "sdk/sm4_setting.h"

namespace {

void printFrame(void*, bool toDevice, const uint8_t* frame, size_t len) {
    std::printf("%s", toDevice ? "  -> " : "  <- ");
    for (size_t i = 0; i < len; ++i) std::printf("%02X ", frame[i]);
    std::printf("\n");
}

void printReply(const char* what, uint32_t result, const DNM_CHIP_REPLY& reply) {
    std::printf("%s: result 0x%X", what, result);
    if (result == 0) {
        std::printf(", reply");
        for (uint8_t b : reply.data) std::printf(" %02X", b);
    }
    std::printf("\n\n");
}

}  // namespace

int main() {
    if (const char* problem = sm4Setting().problem) {
        std::fprintf(stderr, "%s is not 32 hexadecimal digits; the default is used instead.\n", problem);
    }
    emu::ReceiverSettings settings;
    settings.protectAnswers = true;
    emu::ReceiverModel receiver(settings);
    emu::EmuLinkPort port(receiver);
    port.setObserver(printFrame, nullptr);

    // Occupy session slot 0 with the emulated port, as opening a device does.
    initUsbDevTable();
    UsbDev& slot = usbDevTable[0];
    slot.devOpt = port.table();
    slot.iUsbPort = 0;
    slot.link.linkSetup(slot.devOpt);
    if (slot.link.linkf_openDev() != 0) return 1;
    const uint32_t hDev = usbDevHandle(0);

    std::printf("Emulated Tavrin receiver, paired, mouse off, answers protected with SM4-CBC.\n\n");
    DNM_CHIP_REPLY infoReply{};
    DNM_CHIP_REPLY reply{};
    const uint32_t info = DNM_FpcChip592Cmd(hDev, &infoReply, SUB_DEVICE_INFO);
    printReply("0x20 device information", info, infoReply);
    const uint32_t mouse = DNM_FpcChip592Cmd(hDev, &reply, SUB_MOUSE_CHECK);
    printReply("0x21 mouse check (fails while no paired mouse is on)", mouse, reply);
    const uint32_t clear = DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING);
    printReply("0x23 clear pairing", clear, reply);
    slot.link.linkReset();
    slot.iUsbPort = FREE_SLOT;

    const bool cleared = info == 0 && infoReply.data[0] == 0 && mouse != 0 && clear == 0 && !receiver.paired();
    std::printf("Receiver pairing data %s.\n", cleared ? "cleared" : "NOT cleared");
    return cleared ? 0 : 1;
}

// Runs the chip commands of the clear-pairing procedure against an emulated
// receiver on the simulated HID bus, through the whole real stack (listing,
// open by path, transactions in HID reports, close), and prints every report
// that crosses the bus.
#include <cstdio>

#include "emulator/receiver_model.h"
#include "emulator/sim_receiver.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sdk/device_api.h"
#include "sdk/sm4_setting.h"

namespace {

// Shows the reports on their way to and from the emulated receiver.
class TracingDevice final : public platform::sim::SimDevice {
public:
    explicit TracingDevice(platform::sim::SimDevice& inner) : inner_(inner) {}
    void outputReport(const uint8_t* report, uint32_t len) override {
        print("  -> ", report, len);
        inner_.outputReport(report, len);
    }
    bool inputReport(uint8_t* report, uint32_t len) override {
        if (!inner_.inputReport(report, len)) return false;
        print("  <- ", report, len);
        return true;
    }

private:
    static void print(const char* direction, const uint8_t* report, uint32_t len) {
        // Trailing zero padding says nothing; show the report up to its last data byte.
        uint32_t shown = len;
        while (shown > 1 && report[shown - 1] == 0) --shown;
        std::printf("%s", direction);
        for (uint32_t i = 0; i < shown; ++i) std::printf("%02X ", report[i]);
        if (shown < len) std::printf("(+%u zero bytes)", len - shown);
        std::printf("\n");
    }
    platform::sim::SimDevice& inner_;
};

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
    emu::SimReceiver firmware(receiver, 65);
    TracingDevice traced(firmware);

    platform::sim::SimPlatform machine;
    platform::sim::SimInterface hid;
    hid.path = platform::sim::hidPath(0x2541, 0x2547, 0, "7&1a2b3c4d&0&0000");
    hid.attributes = platform::HidAttributes{0x2541, 0x2547, 0x0100};
    hid.caps = platform::HidCaps{65, 65};
    hid.device = &traced;
    machine.addInterface(hid);
    platform::setPlatform(&machine);

    std::printf("Emulated Tavrin receiver on a simulated HID bus: paired, mouse off,\n");
    std::printf("answers protected with SM4-CBC. HID reports (report ID first):\n\n");
    uint32_t hDev = 0;
    const uint32_t opened = DNM_OpenDeviceA(&hDev, 1, nullptr);
    std::printf("open: result 0x%X\n\n", opened);
    if (opened != 0) return 1;
    DNM_CHIP_REPLY infoReply{};
    DNM_CHIP_REPLY reply{};
    const uint32_t info = DNM_FpcChip592Cmd(hDev, &infoReply, SUB_DEVICE_INFO);
    printReply("0x20 device information", info, infoReply);
    const uint32_t mouse = DNM_FpcChip592Cmd(hDev, &reply, SUB_MOUSE_CHECK);
    printReply("0x21 mouse check (fails while no paired mouse is on)", mouse, reply);
    const uint32_t clear = DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING);
    printReply("0x23 clear pairing", clear, reply);
    DNM_CloseDevice(hDev);
    platform::setPlatform(nullptr);

    const bool cleared = info == 0 && infoReply.data[0] == 0 && mouse != 0 && clear == 0 && !receiver.paired();
    std::printf("Receiver pairing data %s.\n", cleared ? "cleared" : "NOT cleared");
    return cleared ? 0 : 1;
}

// Opens the last receiver the list names (not the one DNM_OpenDeviceA would
// pick), reads its path back and its device information, and says every
// failure in words: what a program that lets its user choose a receiver does.
#include <veltrix/veltrix.h>

#include <cstdio>
#include <cstring>

namespace {

int failed(const char* what, uint32_t code) {
    std::printf("%s: %s: %s\n", what, veltrix_ret_name(code), veltrix_ret_text(code));
    return 2;
}

}  // namespace

int main() {
    std::printf("built with %s, running with %s\n", VELTRIX_VERSION_STRING, veltrix_get_version()->text);
    static devNameEntry list[DEV_NAME_LIST_MAX];
    const int count = PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), 1, nullptr);
    if (count == 0) {
        std::printf("no receiver; last failure: %s\n", veltrix_last_error());
        return 1;
    }
    const char* chosen = list[count - 1].devName;
    uint32_t hDev = 0;
    uint16_t pid = 0;
    if (const uint32_t result = DNM_OpenDevicePathA(&hDev, chosen, &pid)) return failed("open", result);
    char path[256];
    if (const uint32_t result = DNM_GetDevicePathA(hDev, path, sizeof path)) return failed("path", result);
    std::printf("opened %s (product %04x): %s\n", path, pid,
                std::strcmp(path, chosen) == 0 ? "the one chosen" : "another");
    DNM_CHIP_REPLY reply{};
    const uint32_t result = DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO);
    DNM_CloseDevice(hDev);
    if (result != 0) return failed("device information", result);
    std::printf("device kind %u\n", reply.data[0]);
    return 0;
}

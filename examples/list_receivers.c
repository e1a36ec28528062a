/* Lists the attached Tavrin receivers and reads the device information
 * (chip command 0x20) of the one the device API opens.
 *
 *   cc list_receivers.c $(pkg-config --cflags --libs veltrix) -o list_receivers
 *
 * Exit status: 0 when the information was read, 1 when no receiver is
 * listed, 2 when a call failed (its return code is printed by name). */
#include <stdio.h>
#include <string.h>

#include <veltrix/veltrix.h>

/* The names of the codes this program can meet. */
static const char* code_name(uint32_t code) {
    switch (code) {
        case RET_SDK_BAD_HANDLE: return "RET_SDK_BAD_HANDLE";
        case RET_SDK_NULL_PORT: return "RET_SDK_NULL_PORT";
        case RET_SDK_BAD_PARAM: return "RET_SDK_BAD_PARAM";
        case RET_SDK_FORMATE_FAIL: return "RET_SDK_FORMATE_FAIL";
        case RET_SEND_FAIL: return "RET_SEND_FAIL";
        case RET_DRIVER_TIMEOUT: return "RET_DRIVER_TIMEOUT";
        case RET_DRIVER_FORMAT_ERROR: return "RET_DRIVER_FORMAT_ERROR";
        case RET_DRIVER_DEV_NOT_OPENED: return "RET_DRIVER_DEV_NOT_OPENED";
        case RET_LINK_NO_SLOT: return "RET_LINK_NO_SLOT";
        case RET_LINK_SLOT_FREE: return "RET_LINK_SLOT_FREE";
        case RET_CHIP_NOT_THIS_ANSWER: return "RET_CHIP_NOT_THIS_ANSWER";
        default: return code > RET_DEVICE_STATUS_BASE && code < RET_DEVICE_STATUS_BASE + 0x10000
                            ? "a device status (RET_DEVICE_STATUS_BASE + status)"
                            : "an unknown code";
    }
}

int main(void) {
    static devNameEntry list[DEV_NAME_LIST_MAX]; /* the list functions need room for 16 */
    uint16_t pid = 0;
    int count = PORT_GetusbPortDevNameA(0, (char*)list, 1, &pid);
    int i;
    uint32_t handle = 0;
    uint32_t result;
    DNM_CHIP_REPLY reply;

    if (count == 0) {
        printf("no receiver\n");
        return 1;
    }
    for (i = 0; i < count; ++i) printf("%s\t%s\n", list[i].nickName, list[i].devName);
    printf("product 0x%04X\n", pid);

    result = DNM_OpenDeviceA(&handle, 1, NULL);
    if (result != 0) {
        printf("open failed: %s (0x%X)\n", code_name(result), (unsigned)result);
        return 2;
    }
    memset(&reply, 0, sizeof reply);
    result = DNM_FpcChip592Cmd(handle, &reply, SUB_DEVICE_INFO);
    DNM_CloseDevice(handle);
    if (result != 0) {
        printf("device information failed: %s (0x%X)\n", code_name(result), (unsigned)result);
        return 2;
    }
    printf("device information:");
    for (i = 0; i < (int)sizeof reply.data; ++i) printf(" %02X", reply.data[i]);
    printf("\n%s\n", reply.data[0] == 0 ? "a receiver" : "not a receiver");
    return 0;
}

/* Lists the attached Tavrin receivers and reads the device information
 * (chip command 0x20) of the one the device API opens, or of the one at the
 * path given (as the list prints it).
 *
 *   cc list_receivers.c $(pkg-config --cflags --libs veltrix) -o list_receivers
 *   ./list_receivers ['\\?\hid#vid_2541&pid_2547#...']
 *
 * Exit status: 0 when the information was read, 1 when no receiver is
 * listed (with the last failure the library met, such as a node it may not
 * open), 2 when a call failed (its return code is printed by name, and why
 * the open failed when the library knows). */
#include <stdio.h>
#include <string.h>

#include <veltrix/veltrix.h>

int main(int argc, char** argv) {
    static devNameEntry list[DEV_NAME_LIST_MAX]; /* the list functions need room for 16 */
    uint16_t pid = 0;
    int count = PORT_GetusbPortDevNameA(0, (char*)list, 1, &pid);
    int i;
    uint32_t handle = 0;
    uint32_t result;
    DNM_CHIP_REPLY reply;

    printf("libveltrix %s\n", veltrix_get_version()->text);
    if (count == 0) {
        printf("no receiver\n");
        if (veltrix_last_error()[0] != '\0') printf("last failure: %s\n", veltrix_last_error());
        return 1;
    }
    for (i = 0; i < count; ++i) printf("%s\t%s\n", list[i].nickName, list[i].devName);
    printf("product 0x%04X\n", pid);

    result = argc > 1 ? DNM_OpenDevicePathA(&handle, argv[1], NULL) : DNM_OpenDeviceA(&handle, 1, NULL);
    if (result != 0) {
        printf("open failed: %s (0x%X): %s\n", veltrix_ret_name(result), (unsigned)result, veltrix_ret_text(result));
        if (veltrix_last_error()[0] != '\0') printf("why: %s\n", veltrix_last_error());
        return 2;
    }
    memset(&reply, 0, sizeof reply);
    result = DNM_FpcChip592Cmd(handle, &reply, SUB_DEVICE_INFO);
    DNM_CloseDevice(handle);
    if (result != 0) {
        printf("device information failed: %s (0x%X): %s\n", veltrix_ret_name(result), (unsigned)result,
               veltrix_ret_text(result));
        return 2;
    }
    printf("device information:");
    for (i = 0; i < (int)sizeof reply.data; ++i) printf(" %02X", reply.data[i]);
    printf("\n%s\n", reply.data[0] == 0 ? "a receiver" : "not a receiver");
    return 0;
}

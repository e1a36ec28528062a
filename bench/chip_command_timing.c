/* The chip-command benchmark for Windows, over the public API alone, so the
 * same source is built against veltrix.dll and against the library's code
 * linked in (bench/dll-vs-static-wine.sh): the receiver the device API opens,
 * COMMANDS device-information commands one after another, and, as the pure
 * cost of a call, the frame parser on a whole 64-byte report ten thousand
 * times. Prints "chip NNN" and "parser NNN", nanoseconds per call.
 *
 * Usage: chip_command_timing [COMMANDS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <veltrix/veltrix.h>
#include <windows.h>

static double nowNs(void) {
    static LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart * 1e9 / (double)frequency.QuadPart;
}

int main(int argc, char** argv) {
    int commands = argc > 1 ? atoi(argv[1]) : 50;
    uint32_t handle = 0;
    DNM_CHIP_REPLY reply;
    static uint8_t report[64], frame[PKG_FRAME_BUFFER_SIZE];
    uint32_t frameLen = 0;
    double began;
    int i;

    if (DNM_OpenDeviceA(&handle, 1, NULL) != 0) {
        fprintf(stderr, "no receiver: %s\n", veltrix_last_error());
        return 1;
    }
    /* The first command pays for what is made once; it is not counted. */
    if (DNM_FpcChip592Cmd(handle, &reply, SUB_DEVICE_INFO) != 0) return 1;
    began = nowNs();
    for (i = 0; i < commands; ++i)
        if (DNM_FpcChip592Cmd(handle, &reply, SUB_DEVICE_INFO) != 0) return 1;
    printf("chip %.0f\n", (nowNs() - began) / commands);
    DNM_CloseDevice(handle);

    /* A report of noise: the parser hunts for a head through all of it. */
    for (i = 0; i < (int)sizeof report; ++i) report[i] = (uint8_t)(i * 37 + 11);
    began = nowNs();
    for (i = 0; i < 10000; ++i) pkgRxdFormate(report, sizeof report, frame, &frameLen);
    printf("parser %.0f\n", (nowNs() - began) / 10000);
    return 0;
}

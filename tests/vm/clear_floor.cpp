// The least a clear can cost on a receiver's node, to measure the clear
// against: open the node, wait the 100 ms a clear waits after opening, and
// make the three exchanges (device information, mouse check, clear) with
// nothing else: no listing, no configuration, no checks of the answers
// beyond one input report each.
// Usage: clear_floor /dev/hidrawN  (exit status 0 when every answer came)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "link/link_frame.h"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) return 1;
    usleep(100 * 1000);
    uint8_t seq = 0;
    for (const uint8_t sub : {0x20, 0x21, 0x23}) {
        uint8_t report[65] = {};
        uint8_t* frame = report + 1;
        // PDU: command 0x0020, one byte of payload, the sub-command.
        const uint8_t pdu[] = {0x20, 0x00, 0x01, 0x00, sub};
        std::memcpy(frame + PKG_HEADER_LEN, pdu, sizeof pdu);
        pkgSealFrame(frame, 0x06, PKG_MOD_CLEAR, seq++, sizeof pdu);
        if (write(fd, report, sizeof report) != static_cast<ssize_t>(sizeof report)) return 1;
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 4000) != 1 || read(fd, report, sizeof report) <= 0) return 1;
    }
    close(fd);
    return 0;
}

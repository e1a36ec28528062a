// COM ports on Linux: a serial device map directory whose entries, named like
// the Windows registry's data (COM3, com4, COM12), are tty devices or links to
// them. COM port n opens the entry whose name reads COM<n>. Ports are opened
// exclusively and driven through termios; a read call waits for its bytes up
// to the port's read time limit, as a Windows read with a total timeout does.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The map directory: VELTRIX_SERIAL_MAP, or /dev/veltrix.
std::string serialMapDirectory();

class PosixSerial {
public:
    OsHandle open(const char* name);
    bool configure(OsHandle port, int32_t baud);
    void setTimeouts(OsHandle port, int32_t readTimeoutMs);
    void purge(OsHandle port);
    bool write(OsHandle port, const uint8_t* data, uint32_t len, uint32_t* written);
    bool read(OsHandle port, uint8_t* buffer, uint32_t len, uint32_t* got);
    // True when the handle was one of ours (and is now closed).
    bool close(OsHandle port);

    OsHandle mapOpen(uint32_t* valueCount, uint32_t* longestName);
    bool mapValue(OsHandle map, uint32_t index, char* name, uint32_t nameCapacity, uint8_t* data, uint32_t dataCapacity,
                  uint32_t* dataSize);
    void mapClose(OsHandle map);

private:
    bool isOpen(OsHandle port);

    // Guards the tables below, never a wait on a port.
    std::mutex lock_;
    std::map<OsHandle, int32_t> readTimeouts_;  // open ports and their read time limits
    std::map<OsHandle, std::vector<std::string>> maps_;
    OsHandle nextMap_ = 1;
};

}  // namespace platform

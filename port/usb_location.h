// Opening a receiver by the hub and port it is plugged into. The process-wide
// location table keeps one location from being opened twice in a process.
#pragma once

#include <cstdint>

struct LocationEntry {
    uint32_t vid;
    uint32_t pid;
    int32_t hubNo;
    int32_t portNo;
    int32_t inUse;
    char path[256];
};
constexpr int LOCATION_TABLE_SIZE = 16;

extern LocationEntry locationTable[LOCATION_TABLE_SIZE];

// True when a present USB device with these identifiers sits at that location.
bool FindUsbByLocation(uint16_t vid, uint16_t pid, int hub, int port);
// Gives up the first entry registered for this hub and port.
void releaseLocation(int hub, int port);

// The process-wide port table and the transport mode, decided once per
// process from the test configuration.
#pragma once

#include <cstdint>
#include <mutex>

class CUsbPortComm;
class CCommPortDrv;

constexpr int PORT_TABLE_SIZE = 17;  // 0..15 match the session slots; 16 is shared
constexpr int PORT_SHARED_INDEX = 16;

extern CUsbPortComm* portTable[PORT_TABLE_SIZE];
extern int usbMode;  // 1 = USB HID, 0 = serial
extern int32_t comPort;
extern int32_t comBaud;

// Creates the table at the first call; later calls return at once.
void portTableInit();
// The serial transport in serial mode (entry 0), else null.
CCommPortDrv* serialPortObject();
// Held through each exchange over the serial line, which every session
// shares, and while the line is opened or closed.
std::mutex& serialLineLock();
// The port object a handle designates, or null for a handle that
// is not one of the table's.
CUsbPortComm* usbPortOf(void* hPort);

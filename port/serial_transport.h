// The serial test transport: the same frames as the HID transport, over a COM
// port. Used only when the test configuration switches the stack to serial
// mode; the process then has one COM port, held by `serialPort`.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "port/usb_port_comm.h"

class CSerialPort2 {
public:
    CSerialPort2() : hComm(platform::INVALID_OS_HANDLE) {}
    virtual ~CSerialPort2();
    CSerialPort2(const CSerialPort2&) = delete;
    CSerialPort2& operator=(const CSerialPort2&) = delete;

    bool isOpen() const { return hComm != platform::INVALID_OS_HANDLE; }
    void close();

    platform::OsHandle hComm;
};

class CSerialPort : public CSerialPort2 {};

// The process's one COM port; closed at program exit.
extern CSerialPort serialPort;
// Closes the COM port under the line's lock (serialLineLock): another
// session's exchange on it ends first.
void closeSerialLine();
// Calendar second of the last send that got past its preamble step; 0 at start.
extern int64_t lastTxdTime;

constexpr int32_t SERIAL_CHUNK = 5120;
constexpr int32_t SERIAL_START_READ = 10;
constexpr int32_t PREAMBLE_BYTES = 64;
constexpr uint32_t PREAMBLE_PAUSE_MS = 50;

struct ComPortEntry {
    char portName[32];
    int32_t portNumber;
};
constexpr int COM_PORT_LIST_MAX = 256;

struct ComPortList {
    ComPortEntry entries[COM_PORT_LIST_MAX];
    int count;
    int32_t maxPortNumber;
};

// Lists the COM ports of the serial device map; false when the map cannot be read.
bool EnumComPorts(ComPortList* list);

class CCommPortDrv : public CUsbPortComm {
public:
    CCommPortDrv(int32_t retries, int32_t timeoutMs) : readRetries(retries), readTimeoutMs(timeoutMs) {}

    // Opens COM 3 at 256000 baud, whatever it is given: 0 when open, else -1.
    uint32_t InitialByPort(CUsbPortComm* port, int mi) override;
    uint32_t Close(CUsbPortComm* port) override;
    uint32_t Txd(CUsbPortComm* port, const uint8_t* data, int32_t len) override;
    uint32_t Rxd(CUsbPortComm* port, uint8_t* packet, uint32_t* packetLen) override;

    // Port 0 means the highest-numbered COM port listed.
    bool OpenComm(int32_t portNumber, int32_t baud);
    int32_t WriteComm(const uint8_t* data, int32_t len);
    int32_t ReadComm(uint8_t* buffer, int32_t count);
    int32_t ReadChunked(uint8_t* buffer, int32_t count);

    int32_t readRetries;
    int32_t readTimeoutMs;
};

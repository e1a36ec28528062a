// The USB HID transport: one port object of the port table. It opens the
// receiver (by path, by location or by interface), sends a buffer as a series
// of output reports with report ID 0, and receives input reports into the
// port's frame parser until one whole frame is there.
#pragma once

#include <cstdint>

#include "port/port_config.h"
#include "port/usb_hid_api.h"
#include "veltrix/dev_record.h"

constexpr int32_t REPORT_WAIT_DEFAULT_MS = 2500;
constexpr int32_t REPORT_WAIT_BY_PATH_MS = 4000;
constexpr uint32_t OPEN_SETTLE_MS = 100;
constexpr uint32_t DEV_NAME_PATH_MIN = 32;  // a name this long is a device path
constexpr uint32_t INPUT_REPORT_MAX = 2048;
constexpr uint32_t OUTPUT_REPORT_MAX = 8192;
// The largest frame a receive assembles (the frame parsers' buffer).
constexpr uint32_t RXD_FRAME_MAX = 2048;
// All-zero reports a receive takes in besides the reports the largest frame
// needs: receivers send a few ahead of an answer; an interface that keeps
// sending them while nothing else comes must not hold the receive forever.
constexpr uint32_t RXD_IDLE_REPORTS_ALLOWED = 16;

class CUsbPortComm {
public:
    CUsbPortComm();
    // With the working configuration's identifiers already read.
    explicit CUsbPortComm(const WorkIds& ids);
    virtual ~CUsbPortComm();
    CUsbPortComm(const CUsbPortComm&) = delete;
    CUsbPortComm& operator=(const CUsbPortComm&) = delete;

    virtual uint32_t InitialByPort(CUsbPortComm* port, int mi);
    virtual uint32_t Close(CUsbPortComm* port);
    virtual uint32_t Txd(CUsbPortComm* port, const uint8_t* data, int32_t len);
    virtual uint32_t Rxd(CUsbPortComm* port, uint8_t* packet, uint32_t* packetLen);

    uint32_t OpenByPath(const char* path);

    uint16_t vid;
    uint16_t pid;
    int32_t mi;
    int32_t rxTimeoutMs;
    char devName[128];
    DevRecord devOption;
    CUsbHidApi hid;
    uint8_t report[OUTPUT_REPORT_MAX];
    // How long a receive waits for one input report: 2500 ms from
    // construction, 4000 after an open by path, otherwise the record's
    // receive timeout (0 meaning 2500). Each transport's own, so a listing's
    // short-lived transport or another session's open on another thread
    // never shortens the wait of a session already open.
    int32_t reportWaitMs;

private:
    int32_t waitFromRecord() const { return rxTimeoutMs != 0 ? rxTimeoutMs : REPORT_WAIT_DEFAULT_MS; }
};

// The two optional INI files that steer the port library.
//
// Working configuration: wystFile.ini in the current directory, section
// SE_CONFIG: qvsWorkVid (hex), qvsWorkPid (hex, or a comma-separated list),
// qvsWorkMi (decimal). Test configuration (platform-specific path), section
// comm: use, port, baud. Nothing is cached: every use reads the file afresh.
#pragma once

#include <cstdint>
#include <mutex>

struct UsbIdRecord {
    uint16_t vid;
    uint16_t pid;
    uint16_t mi;
};

constexpr int USB_ID_TABLE_SIZE = 16;  // a zero vendor ends the list, so 15 rows at most
constexpr uint16_t DEFAULT_WORK_VID = 0x2541;
constexpr uint16_t DEFAULT_WORK_PID = 0x2547;
// The product the device-name list can try before the table's rows.
constexpr uint16_t TRY_VID = 0x2541;
constexpr uint16_t TRY_PID = 0x254F;

// The receiver identifier table the device-name lists search, row by row.
// Whoever loads it and reads it holds usbIdTableLock() meanwhile: the
// configuration is loaded afresh at every listing, from any thread.
extern UsbIdRecord usbIdTable[USB_ID_TABLE_SIZE];
std::mutex& usbIdTableLock();

struct WorkIds {
    uint16_t vid;
    uint16_t pid;
    int32_t mi;
};

// Vendor and first product, defaults 0x2541 / 0x2547 (a value that does not
// parse reads as 0).
void readIniUsbId(uint32_t* vid, uint32_t* pid);
// The same, plus qvsWorkMi as written (default 0); what a transport takes at
// construction.
WorkIds readWorkIds();
// Replaces usbIdTable when the configuration names both a vendor and a product.
void loadUsbIdList();
// Whether the listing looks for these identifiers: the 0x254F try or a row
// of the table (loaded afresh from the working configuration first).
bool isReceiverIds(uint16_t vid, uint16_t pid);

struct TestConfig {
    bool serial;
    int32_t port;
    int32_t baud;
};
TestConfig readTestConfig();

// Reads a number as "%x" does: blanks, optional sign, optional 0x, hex digits
// up to the first other character. `end` (optional) receives where it stopped;
// false when no digit was there.
bool parseHexNumber(const char* text, uint32_t* value, const char** end);

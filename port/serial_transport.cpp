/*
 * Carries the receiver's frames over one COM port, whose handle lives in serialPort. InitialByPort
 * opens the line through OpenComm; after that Txd sends through WriteComm, and Rxd collects the
 * answer through ReadChunked and ReadComm and hands the bytes to the parser in the port's
 * devOption. Each write first discards unread input, so an answer has to be read before the next
 * send. OpenComm and closeSerialLine take serialLineLock() themselves and must not be called with
 * it held; Txd and Rxd take no lock and rely on their caller for it.
 */
#include "port/serial_transport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/startup_order.h"
#include "common/trace.h"
#include "port/port_table.h"
#include "veltrix/ret_codes.h"

// Shares the start-up stage of the port objects, so it too outlives the session slots, and a
// session closing at exit still finds the line.
CSerialPort serialPort VELTRIX_STARTUP_ORDER(VELTRIX_STARTUP_PORTS);
int64_t lastTxdTime = 0;

namespace {

constexpr uint32_t MAP_DATA_BYTES = 8;

// Registry data COM<d>[d][d]: 4 to 6 bytes, "COM" in any case, a digit, then
// digits or NULs.
bool acceptedComData(const uint8_t* data, uint32_t size) {
    // The size counts a stored NUL: "COM3" with its NUL is 5 bytes, "COM10" is 6, and "COM123"
    // fits only without one. Bytes 4 and 5 are examined even for size 4, which relies on the
    // caller zeroing its 8-byte buffer.
    if (size < 4 || size > 6) return false;
    if (std::toupper(data[0]) != 'C' || std::toupper(data[1]) != 'O' || std::toupper(data[2]) != 'M') return false;
    if (!std::isdigit(data[3])) return false;
    for (uint32_t i = 4; i < 6; ++i)
        if (data[i] != 0 && !std::isdigit(data[i])) return false;
    return true;
}

}  // namespace

CSerialPort2::~CSerialPort2() { close(); }

// Takes no lock, because OpenComm calls it with the line's lock already held. Marking the handle
// invalid makes a second close do nothing.
void CSerialPort2::close() {
    if (!isOpen()) return;
    platform::os().closeHandle(hComm);
    hComm = platform::INVALID_OS_HANDLE;
}

bool EnumComPorts(ComPortList* list) {
    list->count = 0;
    list->maxPortNumber = 0;
    platform::Platform& os = platform::os();
    uint32_t values = 0;
    uint32_t longest = 0;
    const platform::OsHandle map = os.serialMapOpen(&values, &longest);
    if (map == platform::NO_OS_HANDLE) return false;
    char name[256];
    const uint32_t nameCapacity = longest + 1 < sizeof name ? longest + 1 : sizeof name;
    for (uint32_t index = 0; index < values; ++index) {
        uint8_t data[MAP_DATA_BYTES] = {};
        uint32_t size = 0;
        std::memset(name, 0, sizeof name);
        if (!os.serialMapValue(map, index, name, nameCapacity, data, sizeof data, &size)) continue;
        if (!acceptedComData(data, size) || list->count == COM_PORT_LIST_MAX) continue;
        ComPortEntry& entry = list->entries[list->count++];
        std::memset(&entry, 0, sizeof entry);
        // At most 6 bytes go into the zeroed 32-character name, so it stays terminated; the zeroed
        // end of data stops atoi in the same way.
        std::memcpy(entry.portName, data, size);
        entry.portNumber = std::atoi(reinterpret_cast<const char*>(data) + 3);
        if (entry.portNumber > list->maxPortNumber) list->maxPortNumber = entry.portNumber;
    }
    os.serialMapClose(map);
    return true;
}

void closeSerialLine() {
    const std::lock_guard<std::mutex> hold(serialLineLock());
    serialPort.close();
}

bool CCommPortDrv::OpenComm(int32_t portNumber, int32_t baud) {
    // The line is every session's: reopening it while another thread's
    // exchange is under way would pull the descriptor from under it.
    const std::lock_guard<std::mutex> hold(serialLineLock());
    platform::Platform& os = platform::os();
    if (portNumber == 0) {
        static ComPortList listed;  // large; one process-wide scratch list, under the line's lock
        if (!EnumComPorts(&listed) || listed.maxPortNumber == 0) return false;
        portNumber = listed.maxPortNumber;
    }
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", portNumber);
    // The old handle goes first, as Windows refuses a second open of a COM port in use. From here
    // a failure leaves the line closed, while the early return above leaves it as it was.
    serialPort.close();
    serialPort.hComm = os.openComPort(name);
    if (serialPort.isOpen() && !os.configureComPort(serialPort.hComm, baud)) serialPort.close();
    if (serialPort.isOpen()) os.setComTimeouts(serialPort.hComm, readTimeoutMs);
    VELTRIX_TRACE("serial open %s at %d: %s", name, baud, serialPort.isOpen() ? "ok" : "failed");
    return serialPort.isOpen();
}

int32_t CCommPortDrv::WriteComm(const uint8_t* data, int32_t len) {
    if (data == nullptr || !serialPort.isOpen()) return 0;
    platform::Platform& os = platform::os();
    // Whatever the device sent and nobody read is dropped before every write.
    os.purgeComPort(serialPort.hComm);
    // With nothing to send, the call only empties the input; Txd turns the 0 or negative result
    // into a failure.
    if (len <= 0) return len;
    for (int32_t done = 0; done < len; done += SERIAL_CHUNK) {
        const int32_t chunk = len - done < SERIAL_CHUNK ? len - done : SERIAL_CHUNK;
        uint32_t written = 0;
        if (!os.comWrite(serialPort.hComm, data + done, static_cast<uint32_t>(chunk), &written) || written == 0)
            return 0;
    }
    return len;
}

int32_t CCommPortDrv::ReadComm(uint8_t* buffer, int32_t count) {
    if (!serialPort.isOpen() || buffer == nullptr || count < 1) return 0;
    int32_t total = 0;
    // A failed read adds no bytes but still uses up a call. With 2 calls allowed, 10 bytes
    // arriving as 6 and then 4 are gathered whole.
    for (int32_t call = 0; call < readRetries && total < count; ++call) {
        uint32_t got = 0;
        if (!platform::os().comRead(serialPort.hComm, buffer + total, static_cast<uint32_t>(count - total), &got))
            got = 0;
        total += static_cast<int32_t>(got);
    }
    return total;
}

int32_t CCommPortDrv::ReadChunked(uint8_t* buffer, int32_t count) {
    if (count <= 0) return 0;
    int32_t total = 0;
    while (total < count) {
        const int32_t chunk = count - total < SERIAL_CHUNK ? count - total : SERIAL_CHUNK;
        const int32_t got = ReadComm(buffer + total, chunk);
        total += got;
        // A short chunk means ReadComm has used up its calls, so waiting again is pointless. For
        // 6000 bytes it asks for 5120, then for 880 only if all 5120 came.
        if (got < chunk) break;
    }
    return total;
}

uint32_t CCommPortDrv::InitialByPort(CUsbPortComm*, int) {
    return OpenComm(3, 256000) ? 0u : static_cast<uint32_t>(RET_SERIAL_FAIL);
}

uint32_t CCommPortDrv::Close(CUsbPortComm*) {
    closeSerialLine();
    return RET_DRIVER_OK;
}

uint32_t CCommPortDrv::Txd(CUsbPortComm*, const uint8_t* data, int32_t len) {
    platform::Platform& os = platform::os();
    // Whole seconds are compared: after a send in second 100, one in 101 goes straight out and one
    // in 102 sends the preamble first.
    const int64_t now = os.calendarSeconds();
    // After a quiet spell the receiver's serial side is woken with zeros first.
    if (now > lastTxdTime + 1) {
        static const uint8_t zeros[PREAMBLE_BYTES] = {};
        if (WriteComm(zeros, PREAMBLE_BYTES) == 0) return static_cast<uint32_t>(RET_SERIAL_FAIL);
        os.sleepMs(PREAMBLE_PAUSE_MS);
        if (WriteComm(zeros, PREAMBLE_BYTES) == 0) return static_cast<uint32_t>(RET_SERIAL_FAIL);
        os.sleepMs(PREAMBLE_PAUSE_MS);
    }
    lastTxdTime = now;
    return WriteComm(data, len) > 0 ? 0u : static_cast<uint32_t>(RET_SERIAL_FAIL);
}

uint32_t CCommPortDrv::Rxd(CUsbPortComm* port, uint8_t* packet, uint32_t* packetLen) {
    const uint32_t fail = static_cast<uint32_t>(RET_SERIAL_FAIL);
    if (port == nullptr || packet == nullptr || packetLen == nullptr) return fail;
    const PkgFormateFn parse = port->devOption.rxdFormate;
    if (parse == nullptr) return fail;
    uint8_t start[2048] = {};
    // The parser's result steers the rest: 0 is a complete frame, a negative value a refusal, and
    // a positive one the number of bytes still to read. If it says 54, exactly 54 more are
    // requested; there is no third read, so any result but 0 then fails.
    const int32_t n = ReadChunked(start, SERIAL_START_READ);
    if (n <= 1) return fail;
    uint32_t assembled = 0;
    int32_t result = parse(start, static_cast<uint32_t>(n), packet, &assembled);
    if (result > 0) {
        // The rest goes through the parser as well, so the frame is verified
        // and a short arrival is seen as the failure it is.
        uint8_t rest[2048];
        const int32_t missing = result;
        if (missing > static_cast<int32_t>(sizeof rest)) return fail;
        const int32_t got = ReadChunked(rest, missing);
        if (got <= 0) return fail;
        result = parse(rest, static_cast<uint32_t>(got), packet, &assembled);
    }
    if (result != 0) {
        VELTRIX_TRACE("serial receive: frame %s (%d)", result < 0 ? "refused" : "short", result);
        return fail;
    }
    *packetLen = assembled;
    return RET_DRIVER_OK;
}

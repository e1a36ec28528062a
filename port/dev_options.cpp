/*
 * Fills a session's operations table from its record in two steps. First the record itself is
 * completed in place by kind: generated names, preset fields, and identifiers the caller left at
 * zero. Then class and kind together decide whether the port functions, frame parser and port
 * handle are installed. The table holds its own copy of the record, so later edits to the record
 * reach it only through another call.
 */
#include "port/dev_options.h"

#include <cstddef>
#include <cstdio>

#include "veltrix/ret_codes.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/port_api.h"
#include "port/port_config.h"

extern const DevRecord DEFAULT_DEV_RECORD = {
    1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 5000, 5000, 1024, 1024, nullptr, nullptr, "se_device",
};

// The record's layout is what other programs hand us: fields in order at
// their natural alignment, as veltrix/dev_record.h says.
static_assert(offsetof(DevRecord, reservedFn) == (sizeof(void*) == 8 ? 64 : 60), "DevRecord's layout");
// The 12 bytes between the two sizes are two wider pointers and the four bytes of padding that
// move reservedFn from 60 to 64.
static_assert(sizeof(DevRecord) == (sizeof(void*) == 8 ? 336 : 324), "DevRecord's size");

namespace {

constexpr size_t GENERATED_NAME_LIMIT = 128;

// Replaces any name the caller gave: label "UART" with unitNo 2 becomes "UART[2]".
void generateName(DevRecord* record, const char* label) {
    std::snprintf(record->devName, GENERATED_NAME_LIMIT, "%s[%d]", label, record->unitNo);
}

struct IdPair {
    uint32_t vid;
    uint32_t pid;
};

IdPair defaultIds(const DevRecord& record) {
    const bool class1 = record.devClass == 1;
    switch (record.devKind) {
        case 1:
            if (class1) {
                IdPair configured{};
                readIniUsbId(&configured.vid, &configured.pid);
                return configured;
            }
            return {0x1234, 0xAB00};
        case 3:
            return {0x2541, 0x1200};
        case 11:
            return class1 ? IdPair{0x2541, 0x1202} : IdPair{0x1234, 0xABCD};
        default:  // kinds 4 and 8
            return {0x1234, 0xABCD};
    }
}

// Step one: kind defaults and names. False for a kind the library does not know.
bool applyKindDefaults(DevRecord* record) {
    switch (record->devKind) {
        case 1:
        case 3:
        case 4:
        case 8:
        case 11:
            record->nPort = 0;
            record->hubNo = 0;
            // Identifiers are filled in only as a pair: vid 0x2541 with pid 0 counts as given and
            // stays.
            if (record->vid == 0 && record->pid == 0) {
                const IdPair ids = defaultIds(*record);
                record->vid = ids.vid;
                record->pid = ids.pid;
            }
            return true;
        case 2:
            generateName(record, "SPI");
            return true;
        case 5:
        case 6:
            generateName(record, "UART");
            record->hubNo = 115200;
            return true;
        case 7:
            generateName(record, "SD CARD");
            return true;
        case 9:
        case 12:
            return true;
        case 10:
            generateName(record, "SOFT BOOT");
            return true;
        default:
            return false;
    }
}

// Narrower than step one: kind 1 needs class 1 or 3, kinds 3 and 8 also take class 2, and kinds 4
// and 11 pass step one but end here.
bool hasPortFunctions(const DevRecord& record) {
    const int kind = record.devKind;
    const int cls = record.devClass;
    if ((kind == 1 || kind == 3 || kind == 8) && (cls == 1 || cls == 3)) return true;
    return (kind == 3 || kind == 8) && cls == 2;
}

}  // namespace

uint32_t devOptSetup(devOpt* table, DevRecord* record) {
    if (table == nullptr || record == nullptr) return RET_SDK_NULL_PORT;
    if (!applyKindDefaults(record)) return RET_SDK_BAD_FUNCTION;
    const uint32_t result = hasPortFunctions(*record) ? devOptPortInit(table, record) : RET_SDK_BAD_FUNCTION;
    // Without port functions this is the only copy made: the table gets the completed record,
    // while its function pointers and handle stay as they were.
    table->devOption = *record;
    return result;
}

uint32_t devOptPortInit(devOpt* table, DevRecord* record) {
    table->openDev = PORT_Open;
    table->closeDev = PORT_Close;
    table->txdPkg = PORT_txd;
    table->rxdPkg = PORT_rxd;
    record->reservedFn = nullptr;
    record->rxdFormate = pkgRxdFormate;
    table->devOption = *record;
    // Comes after the record's last change, because PORT_GetPortHandle copies the record into the
    // port object.
    table->hPort = PORT_GetPortHandle(record);
    return RET_DRIVER_OK;
}

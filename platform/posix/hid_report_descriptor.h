// Reads a HID report descriptor the way Windows' HID parser presents it: one
// entry per top-level collection, with its usage page and usage and the byte
// lengths HidP_GetCaps gives (the longest report of each type, the report-ID
// byte counted, 0 when the collection has no report of that type), plus which
// input and output report IDs belong to it. Pure code, bounded: whatever the
// bytes, it either fills the result or says the descriptor is not understood.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hid_usage.h"

namespace platform::hid {

constexpr int MAX_TOP_LEVEL_COLLECTIONS = 32;

struct TopLevelCollection {
    uint16_t usagePage;
    uint16_t usage;
    uint16_t inputLen;
    uint16_t outputLen;
    uint16_t featureLen;
    // The collection's input reports start with their report ID; otherwise
    // the device sends them without one and Windows puts ID 0 in front.
    bool numbered;
    uint8_t inputIds[32];   // bit n set: input report n belongs here
    uint8_t outputIds[32];  // bit n set: output report n belongs here

    bool hasInputReport(uint8_t id) const { return (inputIds[id / 8] >> (id % 8)) & 1; }
    bool keptBySystem() const { return platform::keptBySystem(usagePage, usage); }
    bool hasOutputReport(uint8_t id) const { return (outputIds[id / 8] >> (id % 8)) & 1; }
};

struct ReportDescriptor {
    int count;
    TopLevelCollection collections[MAX_TOP_LEVEL_COLLECTIONS];
};

// Unknown main items, items of the reserved type and main items outside
// every collection are skipped, as the kernel takes them and Windows shows
// nothing of them. Reports with and without IDs may stand side by side, as
// the kernel allows: one without an ID is report 0 of its collection. False
// when the descriptor is malformed or beyond the parser's bounds (truncated
// items, unbalanced collections or push/pop, report ID 0, reports longer
// than 65534 bytes, nesting deeper than 32, more than 32 top-level
// collections, no collection at all).
bool parseReportDescriptor(const uint8_t* data, size_t len, ReportDescriptor* out);

}  // namespace platform::hid

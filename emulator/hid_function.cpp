/*
 * Builds report descriptors by kind and carries reports between a front and the receiver model.
 * Output bytes pass through the request assembler, and each finished frame goes to the model; the
 * answers come back from the stream, cut into input reports. The kind's name decides whether the
 * interface answers and whether a report number leads each report. buildDescriptor belongs before
 * the reports, since it may change that name.
 */
#include "emulator/hid_function.h"

#include <cstdlib>
#include <cstring>

namespace emu {

namespace {

// Byte by byte: GCC 12 takes a range insert of a list for an overflow (-Wstringop-overflow).
void put(std::vector<uint8_t>& d, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) d.push_back(b);
}

// A vendor-page collection with `len`-byte input and output reports,
// numbered with `id` when it is not 0.
void vendorCollection(std::vector<uint8_t>& d, unsigned len, uint8_t id) {
    put(d, {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01});
    if (id != 0) put(d, {0x85, id});
    // The report length goes in low byte first: 64 becomes 0x40 0x00, 300 becomes 0x2C 0x01.
    put(d, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x96, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)});
    put(d, {0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0xC0});
}

}  // namespace

const char* const HID_KIND_HELP =
    "  --device KIND       receiver (默认 / default: reports without IDs), numbered (report ID 1),\n"
    "                      collections (two top-level collections, IDs 1 and 2), keyboard, mouse\n"
    "  --descriptor HEX    任意报告描述符 / any report descriptor (a device that never answers)\n"
    "  --report-len N      接收器报告长度 / receiver report bytes without the ID (default 64)\n"
    "  --pad-to N          描述符末尾补零到 N 字节 / zero bytes after the descriptor's end, N bytes in all\n";

// Call it once per kind: a second call finds the descriptor filled, and would rename \"receiver\"
// to \"custom\" and so stop it answering.
bool buildDescriptor(HidKind& kind) {
    std::vector<uint8_t>& d = kind.descriptor;
    // A descriptor already present is accepted only while the name is still the default, and is
    // neither padded nor measured here.
    if (!d.empty()) return kind.name == "receiver" ? (kind.name = "custom", true) : false;
    if (kind.name == "receiver") {
        vendorCollection(d, kind.reportLen, 0);
    } else if (kind.name == "numbered") {
        vendorCollection(d, kind.reportLen, 1);
    } else if (kind.name == "collections") {
        vendorCollection(d, kind.reportLen, 1);
        put(d, {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x03,
                0x75, 0x10, 0x95, 0x01, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x81, 0x00, 0xC0});
    } else if (kind.name == "keyboard") {
        put(d, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25,
                0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03, 0x19, 0x00,
                0x29, 0x65, 0x15, 0x00, 0x25, 0x65, 0x75, 0x08, 0x95, 0x06, 0x81, 0x00, 0x05, 0x08, 0x19,
                0x01, 0x29, 0x03, 0x75, 0x01, 0x95, 0x03, 0x91, 0x02, 0x95, 0x05, 0x91, 0x03, 0xC0});
    } else if (kind.name == "mouse") {
        put(d, {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
                0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01,
                0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0});
    } else {
        return false;
    }
    // Padding only lengthens; a padTo of 0 or below the present size changes nothing.
    if (d.size() < kind.padTo) d.resize(kind.padTo, 0);
    return d.size() <= MAX_REPORT_DESCRIPTOR;
}

bool parseHexDescriptor(const char* text, std::vector<uint8_t>& out) {
    const size_t len = std::strlen(text);
    // Two digits make a byte, so at most 8192 digits pass.
    if (len == 0 || len % 2 != 0 || len / 2 > MAX_REPORT_DESCRIPTOR) return false;
    for (size_t i = 0; i < len; i += 2) {
        const char byte[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        out.push_back(static_cast<uint8_t>(std::strtoul(byte, &end, 16)));
        // The byte is stored before this test, so after false `out` may hold the part already
        // read.
        if (*end != '\0') return false;
    }
    return true;
}

// Kind and model are kept by reference and must outlive this object. The stream takes reportLen
// now, while nextInputReport reads it from the kind each time, so it must not change afterwards.
HidFunction::HidFunction(const HidKind& kind, ReceiverModel& model)
    : kind_(kind), model_(model), stream_(model, kind.reportLen) {}

bool HidFunction::answers() const {
    return kind_.name == "receiver" || kind_.name == "numbered" || kind_.name == "collections";
}

bool HidFunction::numbered() const { return kind_.name == "numbered" || kind_.name == "collections"; }

bool HidFunction::outputReport(uint8_t reportId, const uint8_t* data, size_t len) {
    // Kinds that never answer still accept the report, so the sender sees success.
    if (!answers()) return true;
    // Requests travel only under number 1, or 0 when reports are unnumbered; \"collections\"
    // refuses number 2 here.
    if (reportId != (numbered() ? 1 : 0)) return false;
    for (size_t i = 0; i < len; ++i) {
        // The assembler keeps its state between reports. A 100-byte frame in 64-byte reports
        // completes at index 35 of the second, and the 28 bytes behind it are skipped.
        if (!assembler_.push(data[i])) continue;
        model_.receiveRequest(assembler_.frame(), assembler_.frameLen());
        ++requests_;
        break;  // the rest of the report is padding
    }
    return true;
}

bool HidFunction::outputTransfer(const uint8_t* data, size_t len) {
    if (!numbered()) return outputReport(0, data, len);
    // The length test comes first because an empty transfer has no number byte to read.
    return len != 0 && outputReport(data[0], data + 1, len - 1);
}

bool HidFunction::nextInputReport(std::vector<uint8_t>& out) {
    if (!answers()) return false;
    const size_t idBytes = numbered() ? 1 : 0;
    // A 64-byte report takes 65 bytes when numbered. The buffer is resized and cleared even when
    // no report follows, so its contents count only after true.
    out.assign(idBytes + kind_.reportLen, 0);
    if (!stream_.nextChunk(out.data() + idBytes)) return false;
    if (idBytes != 0) out[0] = 1;
    return true;
}

}  // namespace emu

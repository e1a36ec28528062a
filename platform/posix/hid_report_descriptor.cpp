#include "platform/posix/hid_report_descriptor.h"

#include <cstring>

namespace platform::hid {

namespace {

constexpr int MAX_NESTING = 32;
constexpr int MAX_PUSH = 16;
constexpr uint64_t MAX_REPORT_BITS = 65534ull * 8;  // so the length with its ID byte fits 16 bits

enum ReportType { INPUT, OUTPUT, FEATURE, REPORT_TYPES };

struct Globals {
    uint16_t usagePage;
    uint32_t reportSize;
    uint32_t reportCount;
    uint8_t reportId;
};

// Bits of every report of the collection being read, by type and report ID.
struct CollectionBits {
    uint32_t bits[REPORT_TYPES][256];
    bool used[REPORT_TYPES][256];
};

uint32_t itemValue(const uint8_t* data, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

uint16_t longestReport(const CollectionBits& reports, ReportType type) {
    uint32_t longest = 0;
    for (int id = 0; id < 256; ++id) {
        if (!reports.used[type][id]) continue;
        const uint32_t bytes = (reports.bits[type][id] + 7) / 8 + 1;
        if (bytes > longest) longest = bytes;
    }
    return static_cast<uint16_t>(longest);
}

class Parser {
public:
    explicit Parser(ReportDescriptor* out) : out_(out) {
        std::memset(out_, 0, sizeof *out_);
        std::memset(&globals_, 0, sizeof globals_);
    }

    bool run(const uint8_t* data, size_t len) {
        size_t at = 0;
        while (at < len) {
            const uint8_t prefix = data[at++];
            if (prefix == 0xFE) {  // long item: size, tag, data; nothing we read
                if (len - at < 2 || len - at - 2 < data[at]) return false;
                at += 2 + data[at];
                continue;
            }
            const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
            if (len - at < size) return false;
            const uint32_t value = itemValue(data + at, size);
            at += size;
            const uint8_t tag = prefix >> 4;
            bool ok = true;
            switch ((prefix >> 2) & 3) {
                case 0:
                    ok = mainItem(tag);
                    break;
                case 1:
                    ok = globalItem(tag, value, size);
                    break;
                case 2:
                    localItem(tag, value, size);
                    break;
                default:
                    break;  // the reserved item type: skipped, as the kernel and Windows do
            }
            if (!ok) return false;
        }
        return depth_ == 0 && out_->count > 0;
    }

private:
    bool mainItem(uint8_t tag) {
        bool ok = true;
        switch (tag) {
            case 0x8:
                ok = addReport(INPUT);
                break;
            case 0x9:
                ok = addReport(OUTPUT);
                break;
            case 0xB:
                ok = addReport(FEATURE);
                break;
            case 0xA:
                ok = openCollection();
                break;
            case 0xC:
                ok = closeCollection();
                break;
            default:
                // An unknown main item (zero bytes padded after the last End
                // Collection read as tag 0) is skipped, as the kernel and
                // Windows do; it still ends the local items before it.
                break;
        }
        firstUsage_ = 0;
        firstUsageHasPage_ = false;
        haveUsage_ = false;
        return ok;
    }

    bool globalItem(uint8_t tag, uint32_t value, size_t size) {
        switch (tag) {
            case 0x0:
                globals_.usagePage = static_cast<uint16_t>(value);
                return true;
            case 0x7:
                globals_.reportSize = value;
                return true;
            case 0x8:
                // The kernel refuses report ID 0 and IDs beyond a byte.
                if (size == 0 || value == 0 || value > 255) return false;
                globals_.reportId = static_cast<uint8_t>(value);
                return true;
            case 0x9:
                globals_.reportCount = value;
                return true;
            case 0xA:
                if (pushed_ == MAX_PUSH) return false;
                stack_[pushed_++] = globals_;
                return true;
            case 0xB:
                if (pushed_ == 0) return false;
                globals_ = stack_[--pushed_];
                return true;
            default:  // logical and physical extents, units: no bearing on lengths
                return true;
        }
    }

    void localItem(uint8_t tag, uint32_t value, size_t size) {
        if (tag != 0x0 || haveUsage_) return;  // the collection takes its first usage
        // A usage without a page of its own gets the page in force at the
        // main item, not the one at the usage (Windows, and the kernel since 5.5).
        firstUsage_ = size == 4 ? value : value & 0xFFFF;
        firstUsageHasPage_ = size == 4;
        haveUsage_ = true;
    }

    bool openCollection() {
        if (depth_ == MAX_NESTING) return false;
        if (depth_ == 0) {
            if (out_->count == MAX_TOP_LEVEL_COLLECTIONS) return false;
            TopLevelCollection& c = out_->collections[out_->count];
            c.usagePage = firstUsageHasPage_ ? static_cast<uint16_t>(firstUsage_ >> 16) : globals_.usagePage;
            c.usage = static_cast<uint16_t>(firstUsage_ & 0xFFFF);
            std::memset(&reports_, 0, sizeof reports_);
        }
        ++depth_;
        return true;
    }

    bool closeCollection() {
        if (depth_ == 0) return false;
        if (--depth_ > 0) return true;
        TopLevelCollection& c = out_->collections[out_->count++];
        c.inputLen = longestReport(reports_, INPUT);
        c.outputLen = longestReport(reports_, OUTPUT);
        c.featureLen = longestReport(reports_, FEATURE);
        // Whether input reports arrive with their number first: the kernel
        // hands them over as the device sends them, so this follows the
        // input reports alone (a numbered feature report beside unnumbered
        // input and output reports changes nothing of how those travel).
        for (int id = 1; id < 256; ++id) c.numbered = c.numbered || reports_.used[INPUT][id];
        for (int id = 0; id < 256; ++id) {
            if (reports_.used[INPUT][id]) c.inputIds[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
            if (reports_.used[OUTPUT][id]) c.outputIds[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
        }
        return true;
    }

    // Main items outside every collection belong to no interface Windows
    // shows, and the kernel takes them without complaint: skipped. Reports
    // without an ID beside numbered ones (the kernel accepts both in one
    // descriptor) count as report 0 of their collection, each report's
    // length with the ID byte Windows always counts.
    bool addReport(ReportType type) {
        if (depth_ == 0) return true;
        const uint64_t bits = static_cast<uint64_t>(globals_.reportSize) * globals_.reportCount;
        uint32_t& total = reports_.bits[type][globals_.reportId];
        if (bits > MAX_REPORT_BITS || total + bits > MAX_REPORT_BITS) return false;
        total += static_cast<uint32_t>(bits);
        reports_.used[type][globals_.reportId] = true;
        return true;
    }

    ReportDescriptor* out_;
    Globals globals_;
    Globals stack_[MAX_PUSH];
    int pushed_ = 0;
    int depth_ = 0;
    uint32_t firstUsage_ = 0;
    bool firstUsageHasPage_ = false;
    bool haveUsage_ = false;
    CollectionBits reports_{};
};

}  // namespace

bool parseReportDescriptor(const uint8_t* data, size_t len, ReportDescriptor* out) {
    if (out == nullptr || (data == nullptr && len > 0)) return false;
    Parser parser(out);
    if (parser.run(data, len)) return true;
    std::memset(out, 0, sizeof *out);
    return false;
}

}  // namespace platform::hid

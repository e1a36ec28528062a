// Report descriptors → top-level collections with Windows' report lengths.
// The recorded cases are real devices' descriptors with the lengths Windows'
// HidP_GetCaps computed for them.
#include "platform/posix/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::hid::parseReportDescriptor;
using platform::hid::ReportDescriptor;

namespace {

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Expected {
    uint16_t usagePage, usage, input, output, feature;
};

struct Recorded {
    const char* device;
    const char* hex;
    std::vector<Expected> collections;
};

// The receiver's own descriptor: vendor page, 64-byte reports without IDs.
const char* const RECEIVER = "0600ff0901a101150026ff007508954009018102954009029102c0";

// The receiver's with a feature report 5 of 8 bytes.
const char* const UNNUMBERED_WITH_FEATURE_ID = "0600ff0901a101150026ff00750895400901810295400902910285059508090bb102c0";

const Recorded RECORDED[] = {
    {"gamepad 045e:02ff",
     "05010905a101a10009300931150026ffff350046ffff950275108102c0a10009330934150026ffff350046ffff950275108102c0a1000932"
     "150026ffff350046ffff950175108102c005091901291095107501810205010939150125083500463b10660e007504950181427504950181"
     "03750895028103c0",
     {{0x0001, 0x0005, 16, 0, 0}}},
    {"keyboard 046a:0011",
     "05010906a101050719e029e715002501750195088102750895018103190029dd150026dd00750895068100050819012903150025017501"
     "95039102750595019103c0",
     {{0x0001, 0x0006, 9, 2, 0}}},
    {"headset 047f:c056, two collections",
     "050c0901a10185011500250109e909ea750195028106950681018502050c09009510810285040900750895249102850509009520810285"
     "060900952491028507090095208102c0"
     "06a0ff0903a1018503093075089520910285030930750895208102851409b109b209b509b709b315002501750195058106950381018515"
     "098c150027ffff00007510950181228519098d098f099e09dc1500250175019504912209d209d915002501750195029106950291018"
     "51a09b51500250175019501912295079101851b09cf09b575019502b12209de75019501b12309d89501b1229504b101090909170918091e"
     "0920092a75019506b1229502b101851f099c75019501810695078101c0",
     {{0x000c, 0x0001, 33, 37, 0}, {0xffa0, 0x0003, 33, 33, 3}}},
    {"mouse 1532:00a3",
     "05010902a1010901a100050919012905150025017501950581027501950381030600ff0940750895021581257f8102050109381581257f"
     "7508950181060930093116008026ff7f751095028106c00600ff0902150025017508955ab101c0",
     {{0x0001, 0x0002, 9, 0, 91}}},
    {"receiver", RECEIVER, {{0xff00, 0x0001, 65, 65, 0}}},
    // Our own: push/pop restore the report size; a long item is passed over;
    // a 32-bit usage names its own page.
    {"push, pop and a long item",
     "0600ff0b0200a0ffa101"
     "7508a4751095018102b4"
     "fe0200aaaa"
     "950281029102c0",
     {{0xffa0, 0x0002, 5, 3, 0}}},
    // What the kernel and Windows skip: zero bytes padded after the last End
    // Collection (unknown main item tag 0), an unknown main item and an item
    // of the reserved type inside.
    {"zero padding after the end",
     "0600ff0901a101150026ff007508954009018102954009029102c0000000000000",
     {{0xff00, 0x0001, 65, 65, 0}}},
    {"unknown main item, reserved item type",
     "0600ff0901a101f00d01150026ff007508954009018102954009029102c0",
     {{0xff00, 0x0001, 65, 65, 0}}},
    // The usage page in force at the collection counts, not the one at its usage.
    {"usage page set after the usage", "0901050ca101750895018102c0", {{0x000c, 0x0001, 2, 0, 0}}},
    // What the kernel takes and Windows passes over: an Input item outside
    // every collection, after the last one or before the first; a numbered
    // Feature report in a collection whose other reports have no ID.
    {"input item after the last collection",
     "0600ff0901a101150026ff007508954009018102954009029102c0750895018103",
     {{0xff00, 0x0001, 65, 65, 0}}},
    {"input item before the first collection",
     "7508950181030600ff0901a101150026ff007508954009018102954009029102c0",
     {{0xff00, 0x0001, 65, 65, 0}}},
    {"numbered feature report beside unnumbered reports", UNNUMBERED_WITH_FEATURE_ID, {{0xff00, 0x0001, 65, 65, 9}}},
};

TEST(HidReportDescriptor, RecordedDevicesGiveWindowsLengths) {
    for (const Recorded& r : RECORDED) {
        SCOPED_TRACE(r.device);
        const std::vector<uint8_t> bytes = bytesOf(r.hex);
        ReportDescriptor d;
        ASSERT_TRUE(parseReportDescriptor(bytes.data(), bytes.size(), &d));
        ASSERT_EQ(static_cast<size_t>(d.count), r.collections.size());
        for (int i = 0; i < d.count; ++i) {
            const Expected& want = r.collections[i];
            EXPECT_EQ(d.collections[i].usagePage, want.usagePage);
            EXPECT_EQ(d.collections[i].usage, want.usage);
            EXPECT_EQ(d.collections[i].inputLen, want.input);
            EXPECT_EQ(d.collections[i].outputLen, want.output);
            EXPECT_EQ(d.collections[i].featureLen, want.feature);
        }
    }
}

TEST(HidReportDescriptor, ReportIdsBelongToTheirCollection) {
    const std::vector<uint8_t> headset = bytesOf(std::string(RECORDED[2].hex));
    ReportDescriptor d;
    ASSERT_TRUE(parseReportDescriptor(headset.data(), headset.size(), &d));
    EXPECT_TRUE(d.collections[0].numbered);
    EXPECT_TRUE(d.collections[0].hasInputReport(1));
    EXPECT_TRUE(d.collections[0].hasInputReport(7));
    EXPECT_FALSE(d.collections[0].hasInputReport(3));
    EXPECT_TRUE(d.collections[1].hasInputReport(3));
    EXPECT_FALSE(d.collections[1].hasInputReport(1));

    const std::vector<uint8_t> receiver = bytesOf(RECEIVER);
    ASSERT_TRUE(parseReportDescriptor(receiver.data(), receiver.size(), &d));
    EXPECT_FALSE(d.collections[0].numbered);
    EXPECT_TRUE(d.collections[0].hasInputReport(0));

    // Its input reports still come without a number, and output report 0 is its own.
    const std::vector<uint8_t> mixed = bytesOf(UNNUMBERED_WITH_FEATURE_ID);
    ASSERT_TRUE(parseReportDescriptor(mixed.data(), mixed.size(), &d));
    EXPECT_FALSE(d.collections[0].numbered);
    EXPECT_TRUE(d.collections[0].hasInputReport(0));
    EXPECT_TRUE(d.collections[0].hasOutputReport(0));
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(HidReportDescriptor, MalformedDescriptorsAreRefused) {
    const struct {
        const char* what;
        std::string hex;
    } cases[] = {
        {"empty", ""},
        {"no collection", "0600ff0901"},
        {"truncated item", "0600ff0901a101150026ff"},
        {"collection left open", "0600ff0901a101750895018102"},
        {"end without a collection", "c0"},
        {"a report and no collection", "750895018102"},
        {"report ID 0", "0600ff0901a10185007508950181 02c0"},
        {"pop with nothing pushed", "0600ff0901a101b4c0"},
        {"pushes beyond the bound", "0600ff0901a101" + repeat("a4", 17) + "c0"},
        {"nesting beyond the bound", repeat("a101", 33) + repeat("c0", 33)},
        {"report longer than 65534 bytes", "0600ff0901a10177ffffffff97ffffffff8102c0"},
        {"long item beyond the end", "0600ff0901a101fe10"},
        {"33 top-level collections", repeat("a101c0", 33)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string hex;
        for (char ch : c.hex)
            if (ch != ' ') hex += ch;
        const std::vector<uint8_t> bytes = bytesOf(hex);
        ReportDescriptor d;
        d.count = 99;
        EXPECT_FALSE(parseReportDescriptor(bytes.data(), bytes.size(), &d));
        EXPECT_EQ(d.count, 0);
    }
}

TEST(HidReportDescriptor, EveryCutOfARealDescriptorIsHandled) {
    // Any prefix either parses (at a collection boundary) or is refused; none reads past its end.
    const std::vector<uint8_t> full = bytesOf(std::string(RECORDED[2].hex));
    for (size_t len = 0; len <= full.size(); ++len) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(len));
        ReportDescriptor d;
        const bool ok = parseReportDescriptor(cut.data(), cut.size(), &d);
        EXPECT_EQ(ok, d.count > 0) << len;
    }
}

}  // namespace

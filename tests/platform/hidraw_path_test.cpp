// Windows-style paths for hidraw interfaces: what the rules above the seam
// read from them, and the way back to the node and collection.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/hidraw_devices.h"

using platform::hidrawPath;
using platform::HidrawPathParts;
using platform::parseHidrawPath;

TEST(HidrawPath, CarriesInterfaceAndCollectionWhereWindowsWould) {
    const struct {
        int interfaceNo, collection, collections;
        const char* want;
    } cases[] = {
        {-1, 0, 1, "\\\\?\\hid#vid_2541&pid_254f#hidraw3&5c1f02a4&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
        {1, 0, 1, "\\\\?\\hid#vid_2541&pid_254f&mi_01#hidraw3&5c1f02a4&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
        {0, 1, 2, "\\\\?\\hid#vid_2541&pid_254f&mi_00&col02#hidraw3&5c1f02a4&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
    };
    // An interface of -1 leaves out the &mi_ part, and &col appears only when there is more than
    // one collection. The &col number counts from 1 while the four-digit field counts from 0, so
    // collection 1 of 2 gives &col02 and &0001.
    for (const auto& c : cases) {
        const std::string path = hidrawPath(0x2541, 0x254F, c.interfaceNo, c.collection, c.collections, "hidraw3",
                                            0x5c1f02a4);
        EXPECT_EQ(path, c.want);
        // The listing's interface filter reads "&mi_" at 25..28 and the digit at 30.
        if (c.interfaceNo >= 0) {
            // The prefix takes 8 characters, vid_2541 another 8, the ampersand 1 and pid_254f 8,
            // which puts &mi_ at offset 25.
            EXPECT_EQ(path.substr(25, 6), "&mi_0" + std::to_string(c.interfaceNo));
        }
        // Staying below 128 leaves room for the terminating zero in a 128-byte field.
        EXPECT_LT(path.size(), 128u);
        HidrawPathParts parts;
        // The way back must return what went in, with the collection still counted from 0.
        ASSERT_TRUE(parseHidrawPath(path.c_str(), &parts));
        EXPECT_EQ(parts.nodeName, "hidraw3");
        EXPECT_EQ(parts.device, 0x5c1f02a4u);
        EXPECT_EQ(parts.collectionIndex, c.collection);
        EXPECT_EQ(parts.vendorId, 0x2541);
        EXPECT_EQ(parts.productId, 0x254F);
    }
    // The longest a Linux machine makes stays listable.
    EXPECT_LT(hidrawPath(0xFFFF, 0xFFFF, 255, 31, 32, "hidraw999999", 0xFFFFFFFF).size(), 128u);
}

TEST(HidrawPath, ReadsWithoutRegardToCaseAndRefusesOtherPaths) {
    HidrawPathParts parts;
    EXPECT_TRUE(parseHidrawPath(
        "\\\\?\\HID#VID_2541&PID_2547&MI_01#hidraw12&5C1F02A4&0002#{4D1E55B2-F16F-11CF-88CB-001111000030}", &parts));
    EXPECT_EQ(parts.nodeName, "hidraw12");
    EXPECT_EQ(parts.device, 0x5c1f02a4u);
    // This path has no &col part, so the index comes from the four-digit field alone.
    EXPECT_EQ(parts.collectionIndex, 2);
    // The device token must be present and hexadecimal, and the part in braces after the index is
    // required; a path lacking one of these is refused even if the rest fits.
    for (const char* other : {
             "",
             "\\\\?\\hid#vid_2541&pid_2547#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",  // Windows' own
             "\\\\?\\hid#vid_25x1&pid_2547#hidraw3&0000#{g}",
             "\\\\?\\hid#vid_2541&pid_2547#hidraw&0000#{g}",
             "\\\\?\\hid#vid_2541&pid_2547#hidraw3&00#{g}",
             "\\\\?\\hid#vid_2541&pid_2547#hidraw3&5c1f02a4&0000",
             "\\\\?\\hid#vid_2541&pid_2547#hidraw3&0000#{g}",  // no device token
             "\\\\?\\hid#vid_2541&pid_2547#hidraw3&5c1f02x4&0000#{g}",
             "\\\\?\\hid#vid_2541&pid_2547#hidraw3/../x&0000#{g}",
             "/dev/hidraw3",
         }) {
        EXPECT_FALSE(parseHidrawPath(other, &parts)) << other;
    }
    // A null path is refused like a malformed one.
    EXPECT_FALSE(parseHidrawPath(nullptr, &parts));
}

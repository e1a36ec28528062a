// Listing receivers: the identifier table's order between products, the
// system's order within one, the 0x254F try, and the interface filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/sim_machine.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"

namespace {

using testsupport::ReceiverSetup;
using testsupport::SimMachine;

// Runs one listing as it is constructed and keeps the results for inspection. The buffer has one
// entry more than a listing may fill, and it is filled with 0x5A beforehand, so a write past the
// limit or into an unused entry shows.
struct Listing {
    int count = 0;
    // Starts at a value that is not a result, so a 0 found later was written by the call.
    uint16_t pid = 0xFFFF;
    devNameEntry entries[DEV_NAME_LIST_MAX + 1];

    explicit Listing(bool tryPid254F = true) {
        std::memset(entries, 0x5A, sizeof entries);
        count = PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(entries), tryPid254F ? 1 : 0, &pid);
    }
    std::string name(int i) const { return entries[i].devName; }
    // Checks every byte from entry i to the end of the buffer, including the spare entry.
    bool untouchedFrom(int i) const {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&entries[i]);
        for (size_t k = 0; k < sizeof(devNameEntry) * (DEV_NAME_LIST_MAX + 1 - i); ++k)
            if (bytes[k] != 0x5A) return false;
        return true;
    }
};

ReceiverSetup receiver(uint16_t pid, int mi, const std::string& instance) {
    ReceiverSetup setup;
    setup.pid = pid;
    setup.mi = mi;
    setup.instance = instance;
    return setup;
}

// The interface present has other identifiers and is not listed. The product identifier is still
// written, as 0, while the entries stay as they were.
TEST(Listing, NothingAttachedLeavesTheBufferUntouched) {
    SimMachine machine;
    machine.addForeign(0x845e, 0x0001);
    const Listing list;
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.pid, 0);
    EXPECT_TRUE(list.untouchedFrom(0));
}

// The 0x2548 receiver is attached first, yet only the two 0x2547 ones are listed: the search goes
// by the table and stops at the first product that has a receiver. Within that product the order
// of attachment stays, and the nicknames number the results from 0.
TEST(Listing, TableOrderBetweenProductsSystemOrderWithin) {
    SimMachine machine;
    machine.addReceiver(receiver(0x2548, 0, "7&a&0&0000"));
    machine.addReceiver(receiver(0x2547, 0, "7&b&0&0000"));
    machine.addReceiver(receiver(0x2547, 0, "7&c&0&0000"));
    const Listing list;
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.pid, 0x2547);
    EXPECT_NE(list.name(0).find("7&b&"), std::string::npos);
    EXPECT_NE(list.name(1).find("7&c&"), std::string::npos);
    EXPECT_STREQ(list.entries[0].nickName, "Nick_00");
    EXPECT_STREQ(list.entries[1].nickName, "Nick_01");
    EXPECT_TRUE(list.untouchedFrom(2));
    // The other list functions walk the same table.
    devNameEntry plain[DEV_NAME_LIST_MAX];
    EXPECT_EQ(PORT_GetusbPortDevName(0, reinterpret_cast<char*>(plain)), 2);
    EXPECT_EQ(PORT_GetusbPortDevNameEx(0, reinterpret_cast<char*>(plain), 0), 2);
}

// When the try finds a receiver, its product is the whole result and the 0x2547 one is not added.
// Without the try, the 0x254F receiver is not reported at all.
TEST(Listing, The254FTryComesFirst) {
    SimMachine machine;
    machine.addReceiver(receiver(0x2547, 0, "7&a&0&0000"));
    machine.addReceiver(receiver(0x254F, 0, "7&f&0&0000"));
    const Listing tried(true);
    ASSERT_EQ(tried.count, 1);
    EXPECT_EQ(tried.pid, 0x254F);
    const Listing plain(false);
    ASSERT_EQ(plain.count, 1);
    EXPECT_EQ(plain.pid, 0x2547);
}

// All four receivers have the same product, so only the configured interface number separates
// them. For 10, none of 00, 01 and 12 matches, which leaves the path without a number.
TEST(Listing, InterfaceFilter) {
    SimMachine machine;
    machine.addReceiver(receiver(0x2547, 0, "7&a&0&0000"));
    machine.addReceiver(receiver(0x2547, 1, "7&a&0&0001"));
    machine.addReceiver(receiver(0x2547, 12, "7&a&0&0002"));
    machine.addReceiver(receiver(0x2547, -1, "7&b&0&0000"));  // no interface part: always passes
    struct Case {
        int mi;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"mi_00", "7&b&"}},
        {1, {"mi_01", "7&b&"}},
        {10, {"7&b&"}},
    };
    for (const Case& c : cases) {
        // Rewritten for each case within one machine, so the filter has to be read again at every
        // listing.
        machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=2541\nqvsWorkPid=2547\nqvsWorkMi=" + std::to_string(c.mi) +
                                   "\n");
        const Listing list(false);
        ASSERT_EQ(list.count, static_cast<int>(c.expected.size())) << "mi " << c.mi;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NE(list.name(static_cast<int>(i)).find(c.expected[i]), std::string::npos) << "mi " << c.mi;
    }
}

TEST(Listing, ShortPathsAreReadToTheirTerminator) {
    SimMachine machine;
    for (const char* path : {"\\\\?\\hid#vid_2541&pid_2547&mi_0", "\\\\?\\hid#vid_2541&pid_2547&mi_", "short"}) {
        platform::sim::SimInterface hid;
        // The first path is exactly 30 characters long, 29 up to and including "mi_" and one
        // digit, so index 30 is its terminator. The identifiers are given separately in the
        // attributes, which is why even "short" counts as a receiver.
        hid.path = path;
        hid.attributes = platform::HidAttributes{0x2541, 0x2547, 1};
        machine.sim.addInterface(hid);
    }
    // The pattern is in place but position 30 holds the terminator, not the
    // digit: those two are skipped; a path without the pattern passes.
    const Listing list(false);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.name(0), "short");
}

// The instances run from 100 to 116. With the first two unusable, 15 of the 17 remain and the list
// starts at 102, with no gaps for those left out. Once both work again there are 17 candidates for
// 16 places.
TEST(Listing, SixteenAtMostAndUnopenableOnesLeftOut) {
    SimMachine machine;
    for (int i = 0; i < 17; ++i) machine.addReceiver(receiver(0x2547, 0, "7&" + std::to_string(100 + i) + "&0&0000"));
    machine.sim.interfaceAt(0).failOpenRead = true;
    machine.sim.interfaceAt(1).failDetail = true;
    const Listing list;
    EXPECT_EQ(list.count, 15);
    EXPECT_NE(list.name(0).find("7&102&"), std::string::npos);
    machine.sim.interfaceAt(0).failOpenRead = false;
    machine.sim.interfaceAt(1).failDetail = false;
    EXPECT_EQ(Listing().count, 16);
    EXPECT_EQ(machine.sim.openHandles(), 0);  // every probe was closed again
}

// A path too long for an entry is dropped, not shortened, because a cut path would no longer lead
// to the device. The next receiver takes entry 0.
TEST(Listing, PathsTooLongForAResultAreLeftOut) {
    SimMachine machine;
    machine.addReceiver(receiver(0x2547, 0, std::string(100, 'x')));
    machine.addReceiver(receiver(0x2547, 0, "7&short&0&0000"));
    const Listing list;
    ASSERT_EQ(list.count, 1);
    EXPECT_NE(list.name(0).find("short"), std::string::npos);
}

// With serial mode on in the test configuration, the attached receiver is ignored: the single
// entry is the fixed name COMM, and the product identifier is 0.
TEST(Listing, SerialModeListsComm) {
    SimMachine machine;
    machine.writeTestConfig("[comm]\nuse=1\nport=0\nbaud=115200\n");
    machine.addReceiver();
    const Listing list;
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.name(0), "COMM");
    EXPECT_STREQ(list.entries[0].nickName, "Nick_00");
    EXPECT_EQ(list.pid, 0);
}

}  // namespace

// Every HID interface for a diagnostics listing (veltrix_list_hid_interfaces):
// the count whatever the room, the records in the system's order, what a
// failed look leaves out or marks, and nothing sent to any device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/sim_machine.h"
#include "veltrix/diagnostics.h"
#include "veltrix/errors.h"

namespace {

using testsupport::SimMachine;

// Four interfaces are attached, but the one whose detail cannot be read has no path to report and
// is not counted, so the total is 3. The interface that refuses a write open still counts and is
// only marked.
TEST(HidInterfaceList, CountsWhateverTheRoomAndFillsWhatFits) {
    SimMachine machine;
    machine.addForeign(0x046d, 0xc077);
    const size_t receiver = machine.addReceiver();
    machine.sim.interfaceAt(receiver).name = "Tavrin receiver";
    const size_t refusing = machine.addForeign(0x045e, 0x0001, "7&8&0&0000");
    machine.sim.interfaceAt(refusing).failOpenWrite = true;
    const size_t nameless = machine.addForeign(0x045e, 0x0002, "7&7&0&0000");
    machine.sim.interfaceAt(nameless).failDetail = true;  // not even a path: left out

    EXPECT_EQ(veltrix_list_hid_interfaces(nullptr, 0), 3);
    veltrix_hid_interface one[2];
    // The fill makes an untouched record recognisable: its two vid bytes read back as 0x5A5A. With
    // room for one, the second record must keep that value although the return value is still 3.
    std::memset(one, 0x5A, sizeof one);
    EXPECT_EQ(veltrix_list_hid_interfaces(one, 1), 3);
    EXPECT_EQ(one[1].vid, 0x5A5A) << "written beyond the room given";

    std::vector<veltrix_hid_interface> all(3);
    ASSERT_EQ(veltrix_list_hid_interfaces(all.data(), 3), 3);
    EXPECT_EQ(std::string(all[0].path), machine.sim.interfaceAt(0).path);
    EXPECT_EQ(all[0].vid, 0x046d);
    EXPECT_EQ(all[1].vid, 0x2541);
    EXPECT_EQ(all[1].pid, 0x2547);
    EXPECT_EQ(std::string(all[1].name), "Tavrin receiver");
    // 65 is the report ID byte plus 64 bytes of data.
    EXPECT_EQ(all[1].input_report_length, 65);
    EXPECT_EQ(all[1].output_report_length, 65);
    EXPECT_EQ(all[1].described, 1);
    EXPECT_EQ(all[1].openable, 1);
    EXPECT_EQ(std::string(all[1].node), "");
    EXPECT_EQ(all[2].openable, 0);
    // The openable marks above must be reached without either operation being counted, so a
    // listing cannot disturb a receiver in use.
    for (platform::sim::Op op : {platform::sim::Op::WriteReport, platform::sim::Op::OpenWrite})
        EXPECT_EQ(machine.sim.calls(op), 0);
    EXPECT_EQ(machine.sim.openHandles(), 0);
}

TEST(HidInterfaceList, NoSystemListIsAFailureWithItsReason) {
    SimMachine machine;
    machine.addReceiver();
    // Only the first request for the interface set fails. The result must be -1, because 0 would
    // read as a machine with no interfaces.
    machine.sim.failNth(platform::sim::Op::InterfaceSet, 1);
    EXPECT_EQ(veltrix_list_hid_interfaces(nullptr, 0), -1);
    EXPECT_STRNE(veltrix_last_error(), "");
}

}  // namespace

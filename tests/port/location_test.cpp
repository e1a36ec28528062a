// Opening by hub and port through the location table.
#include <gtest/gtest.h>

#include <string>

#include "port/usb_location.h"
#include "port/usb_port_comm.h"
#include "support/location_open.h"
#include "support/sim_machine.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/ret_codes.h"

namespace {

using testsupport::ReceiverSetup;
using testsupport::SimMachine;

// A receiver is made of two separate records here: the HID interface that gets opened, and the USB
// device that carries the location text. An open by location has to find the second before it can
// use the first.
class LocationTest : public ::testing::Test {
protected:
    SimMachine machine;

    // A receiver's HID interface and its USB parent at `location`.
    size_t plug(const std::string& location, const std::string& serial) {
        ReceiverSetup setup;
        setup.instance = "7&" + serial + "&0&0000";
        const size_t index = machine.addReceiver(setup);
        // The serial is the same in both records, but the open does not use it to pair them; see
        // the test with two identical receivers.
        machine.sim.addUsbDevice({"USB\\VID_2541&PID_2547\\" + serial, location});
        return index;
    }
    static uint32_t openAt(CUsbPortComm& port, int hub, int portNo) {
        return testsupport::openAtLocation(port, hub, portNo);
    }
};

// The location text names the port first, while the function takes the hub first:
// "Port_#0003.Hub_#0001" is found as hub 1, port 3.
TEST_F(LocationTest, PortAndHubAreNotInterchangeable) {
    plug("Port_#0003.Hub_#0001", "a");
    EXPECT_TRUE(FindUsbByLocation(0x2541, 0x2547, 1, 3));
    EXPECT_FALSE(FindUsbByLocation(0x2541, 0x2547, 3, 1));
    EXPECT_FALSE(FindUsbByLocation(0x2541, 0x2548, 1, 3));
    // Only the USB device is added, since this search does not need a HID interface.
    machine.sim.addUsbDevice({"USB\\VID_2541&PID_2547\\b", "Port_#000A.Hub_#0002"});
    EXPECT_TRUE(FindUsbByLocation(0x2541, 0x2547, 2, 10));  // written in hexadecimal
}

// The location's table entry belongs to the port that opened it. Another port is refused until the
// close clears inUse, while the owner may ask again.
TEST_F(LocationTest, ALocationOpensOnceUntilClosed) {
    plug("Port_#0003.Hub_#0001", "a");
    CUsbPortComm first;
    CUsbPortComm second;
    ASSERT_EQ(openAt(first, 1, 3), 0u);
    EXPECT_EQ(first.hid.hubNo, 1);
    EXPECT_EQ(first.hid.portNo, 3);
    EXPECT_EQ(locationTable[0].inUse, 1);
    EXPECT_EQ(openAt(second, 1, 3), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_EQ(openAt(first, 1, 3), 0u);  // already open: success without reopening
    first.Close(&first);
    EXPECT_EQ(locationTable[0].inUse, 0);
    EXPECT_EQ(openAt(second, 1, 3), 0u);
    second.Close(&second);
}

// The location decides whether an open may go ahead, not which interface it gets. Port 2 is opened
// first and receives the first interface in the system's order, the one plugged at port 1; the
// later open gets the other.
TEST_F(LocationTest, TwoIdenticalReceiversTakeInterfacesInEnumerationOrder) {
    const size_t atPort1 = plug("Port_#0001.Hub_#0001", "p1");
    const size_t atPort2 = plug("Port_#0002.Hub_#0001", "p2");
    CUsbPortComm two;
    CUsbPortComm one;
    ASSERT_EQ(openAt(two, 1, 2), 0u);
    EXPECT_EQ(std::string(two.hid.detail), machine.sim.interfaceAt(atPort1).path);
    ASSERT_EQ(openAt(one, 1, 1), 0u);
    EXPECT_EQ(std::string(one.hid.detail), machine.sim.interfaceAt(atPort2).path);
}

// The table has 16 entries, and all of them are held by open ports. The seventeenth device is
// attached and would be found, so the missing entry is the only reason for the failure, which
// leaves no handle behind.
TEST_F(LocationTest, TheSeventeenthLocationFindsNoEntry) {
    CUsbPortComm ports[17];
    for (int i = 0; i < 17; ++i) {
        const std::string serial = "s" + std::to_string(i);
        char location[32];
        // Written in hexadecimal like the system's text: the last port, 17, becomes 0011.
        std::snprintf(location, sizeof location, "Port_#%04X.Hub_#0001", i + 1);
        plug(location, serial);
    }
    for (int i = 0; i < 16; ++i) ASSERT_EQ(openAt(ports[i], 1, i + 1), 0u) << i;
    EXPECT_EQ(openAt(ports[16], 1, 17), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_FALSE(ports[16].hid.readOpen());
    EXPECT_FALSE(ports[16].hid.writeOpen());
}

// Locations cannot be read without the property function, so the open must fail before it creates
// even the event.
TEST_F(LocationTest, WithoutThePropertyFunctionNothingOpensByLocation) {
    plug("Port_#0003.Hub_#0001", "a");
    machine.sim.setLocationProperty(false);
    CUsbPortComm port;
    const int before = machine.sim.openHandles();
    EXPECT_EQ(openAt(port, 1, 3), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_EQ(port.hid.hEvent, platform::NO_OS_HANDLE);  // handles left as they were
    EXPECT_EQ(machine.sim.openHandles(), before);
}

}  // namespace

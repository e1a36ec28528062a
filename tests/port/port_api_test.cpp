/*
 * Exercises the plain functions that callers use in place of the transport class, and the setup
 * that ties them into a device table. A DevRecord goes to PORT_GetPortHandle, which picks a port
 * by its index and copies the record into it; the handle then serves open, send, receive, state
 * and close, in that order. devOptSetup does the first step itself: it completes the record,
 * stores a copy and fills in the handle and the function pointers. Port objects are kept per
 * index, so a second record with the same index changes the port that was handed out before.
 */
#include "veltrix/port_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "port/dev_options.h"
#include "port/usb_port_comm.h"
#include "support/sim_machine.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/ret_codes.h"

namespace {

using testsupport::SimMachine;

// Starts from the default record, so a test sets only what it is about. A name too long for the
// record would be cut here without notice.
DevRecord recordFor(int portIndex, const std::string& name = "se_device") {
    DevRecord record = DEFAULT_DEV_RECORD;
    record.portIndex = portIndex;
    std::snprintf(record.devName, sizeof record.devName, "%s", name.c_str());
    return record;
}

// An index outside the range, whether 16, 17 or negative, falls back to one shared port instead of
// failing. Index 3 has a port of its own, and only a null record gives no handle.
TEST(PortApi, HandlesByPortIndex) {
    SimMachine machine;
    DevRecord r16 = recordFor(16);
    DevRecord r17 = recordFor(17);
    DevRecord rNeg = recordFor(-1);
    DevRecord r3 = recordFor(3);
    void* shared = PORT_GetPortHandle(&r16);
    EXPECT_NE(shared, nullptr);
    EXPECT_EQ(PORT_GetPortHandle(&r17), shared);
    EXPECT_EQ(PORT_GetPortHandle(&rNeg), shared);
    EXPECT_NE(PORT_GetPortHandle(&r3), shared);
    EXPECT_EQ(PORT_GetPortHandle(nullptr), nullptr);
}

// 127 characters and the terminator just fit the port's name, and 128 do not. The longer name is
// neither cut nor stored in the port, although the copied record has room for it.
TEST(PortApi, NamesThatDoNotFitLeaveTheEarlierName) {
    SimMachine machine;
    DevRecord fits = recordFor(2, std::string(127, 'a'));
    auto* port = static_cast<CUsbPortComm*>(PORT_GetPortHandle(&fits));
    EXPECT_EQ(std::string(port->devName), std::string(127, 'a'));
    DevRecord tooLong = recordFor(2, std::string(128, 'b'));
    tooLong.vid = 0x1111;
    // The same index gives the same port object, so the pointer taken above sees the change.
    PORT_GetPortHandle(&tooLong);
    EXPECT_EQ(std::string(port->devName), std::string(127, 'a'));
    EXPECT_EQ(port->vid, 0x1111);  // identifiers and the record copy are still taken
    EXPECT_EQ(std::string(port->devOption.devName), std::string(128, 'b'));
}

TEST(PortApi, NullAndUnknownArgumentsGiveCodes) {
    SimMachine machine;
    DevRecord record = recordFor(0);
    void* port = PORT_GetPortHandle(&record);
    uint8_t buffer[2048];
    uint32_t count = 0;
    int unrelated = 0;
    // The second handle is a valid address that is not a port. It must be refused with the same
    // code as null, and the state of either reads as 0, like that of a closed port.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&unrelated)}) {
        EXPECT_EQ(PORT_Open(handle), RET_DRIVER_NULLPORT);
        EXPECT_EQ(PORT_Close(handle), RET_DRIVER_NULLPORT);
        EXPECT_EQ(PORT_txd(handle, buffer, 4, &count), RET_DRIVER_NULLPORT);
        EXPECT_EQ(PORT_rxd(handle, buffer, 2048, &count), RET_DRIVER_NULLPORT);
        EXPECT_EQ(PORT_rxdAndRxd(handle, buffer, 4, buffer, &count), RET_DRIVER_NULLPORT);
        EXPECT_EQ(PORT_getState(handle), 0);
    }
    // The port itself is good from here on; now the other pointers are missing. A send needs the
    // count pointer as well, since it reports how much was sent.
    EXPECT_EQ(PORT_txd(port, buffer, 4, nullptr), RET_DRIVER_NULLPORT);
    EXPECT_EQ(PORT_rxd(port, nullptr, 2048, &count), RET_DRIVER_NULLPORT);
    EXPECT_EQ(PORT_rxd(port, buffer, 2048, nullptr), RET_DRIVER_NULLPORT);
    EXPECT_EQ(PORT_GetusbPortDevNameA(0, nullptr, 1, nullptr), 0);
    // There is no result to check; the call only has to return.
    PORT_GetSoftVersion(nullptr);
}

TEST(PortApi, VersionAndLastError) {
    char version[8];
    std::memset(version, 'x', sizeof version);
    PORT_GetSoftVersion(version);
    // Five characters and the terminator are written, and the last two bytes keep their 'x', so a
    // buffer of six bytes is enough.
    EXPECT_EQ(0, std::memcmp(version, "1.0.2\0xx", 8));
    EXPECT_STREQ(PORT_GetLastError(), "");
}

TEST(PortApi, SendReceiveAndState) {
    SimMachine machine;
    const size_t receiver = machine.addReceiver();
    DevRecord record = recordFor(0, machine.sim.interfaceAt(receiver).path);
    record.rxdFormate = pkgRxdFormate;
    record.vid = 0x2541;
    record.pid = 0x2547;
    void* port = PORT_GetPortHandle(&record);
    uint8_t buffer[2048];
    // Not 0, so the check after the refused send shows that the count was cleared.
    uint32_t count = 7;
    const uint8_t request[] = {0xAA, 0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x20,
                               0x00, 0x01, 0x00, 0x20, 0x01, 0x2B, 0x55};
    EXPECT_EQ(PORT_txd(port, request, sizeof request, &count), RET_DRIVER_DEV_NOT_OPENED);  // not open yet
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(PORT_rxdAndRxd(port, request, sizeof request, buffer, &count), RET_DRIVER_DEV_NOT_OPENED);
    // Neither refused call may reach the device, not even with part of the request.
    EXPECT_EQ(machine.model(receiver).requestsSeen(), 0);

    ASSERT_EQ(PORT_Open(port), 0);
    EXPECT_EQ(PORT_getState(port), 1);
    EXPECT_EQ(PORT_txd(port, request, sizeof request, &count), 0);
    // The count is the 15 bytes of the request, not the padded report that carried them.
    EXPECT_EQ(count, sizeof request);
    // Collects the answer to the send above. The combined call after it sends the request again
    // and receives in one step, with the same 24-byte result.
    EXPECT_EQ(PORT_rxd(port, buffer, 0, &count), 0);
    EXPECT_EQ(count, 24u);
    EXPECT_EQ(PORT_rxdAndRxd(port, request, sizeof request, buffer, &count), 0);
    EXPECT_EQ(count, 24u);

    machine.sim.unplug(receiver);
    // The state follows the device and not just the open: it drops to 0 before any close. Closing
    // a port whose device is gone still succeeds.
    EXPECT_EQ(PORT_getState(port), 0);
    EXPECT_EQ(PORT_Close(port), 0);
    EXPECT_EQ(PORT_getState(port), 0);
}

TEST(DevOptSetup, KindsAndClasses) {
    SimMachine machine;
    devOpt table{};
    DevRecord record = DEFAULT_DEV_RECORD;
    // Set to non-zero values so that the clearing of both by the setup can be seen.
    record.nPort = 4;
    record.hubNo = 2;
    ASSERT_EQ(devOptSetup(&table, &record), 0u);
    EXPECT_EQ(record.vid, 0x2541u);  // from the working configuration's defaults
    EXPECT_EQ(record.pid, 0x2547u);
    EXPECT_EQ(record.nPort, 0);
    EXPECT_EQ(record.hubNo, 0);
    EXPECT_NE(table.hPort, nullptr);
    // The default record needs no parser of its own; the setup supplies this one, without which a
    // receive would be refused.
    EXPECT_EQ(table.devOption.rxdFormate, pkgRxdFormate);
    EXPECT_EQ(table.openDev, PORT_Open);
    EXPECT_EQ(table.txdPkg, PORT_txd);

    machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=0x1111\nqvsWorkPid=0x2222\n");
    record = DEFAULT_DEV_RECORD;
    ASSERT_EQ(devOptSetup(&table, &record), 0u);
    EXPECT_EQ(record.vid, 0x1111u);
    EXPECT_EQ(record.pid, 0x2222u);

    record = DEFAULT_DEV_RECORD;
    // The configured identifiers are used only when both are 0. Filling in just the missing one
    // would mix two products, so pid stays 0.
    record.vid = 0x1234;  // one identifier given: both stay
    ASSERT_EQ(devOptSetup(&table, &record), 0u);
    EXPECT_EQ(record.vid, 0x1234u);
    EXPECT_EQ(record.pid, 0u);

    // The class and kind go in; the rest is what must come out. A refused kind can still rewrite
    // the name and identifiers in the caller's record, so those are checked in every row.
    struct Case {
        int devClass;
        int kind;
        uint32_t result;
        const char* name;
        uint32_t vid;
        uint32_t pid;
    };
    const Case cases[] = {
        {2, 1, RET_SDK_BAD_FUNCTION, "se_device", 0x1234, 0xAB00},
        {1, 3, 0, "se_device", 0x2541, 0x1200},
        {2, 8, 0, "se_device", 0x1234, 0xABCD},
        {1, 11, RET_SDK_BAD_FUNCTION, "se_device", 0x2541, 0x1202},
        {3, 11, RET_SDK_BAD_FUNCTION, "se_device", 0x1234, 0xABCD},
        {1, 2, RET_SDK_BAD_FUNCTION, "SPI[1]", 0, 0},
        {1, 5, RET_SDK_BAD_FUNCTION, "UART[1]", 0, 0},
        {1, 7, RET_SDK_BAD_FUNCTION, "SD CARD[1]", 0, 0},
        {1, 10, RET_SDK_BAD_FUNCTION, "SOFT BOOT[1]", 0, 0},
        {1, 12, RET_SDK_BAD_FUNCTION, "se_device", 0, 0},
    };
    for (const Case& c : cases) {
        // A new zeroed table for each row, so null pointers after a refusal show that nothing was
        // filled in, not even by an earlier row.
        devOpt untouched{};
        record = DEFAULT_DEV_RECORD;
        record.devClass = c.devClass;
        record.devKind = c.kind;
        EXPECT_EQ(devOptSetup(&untouched, &record), c.result) << c.devClass << "/" << c.kind;
        EXPECT_STREQ(record.devName, c.name) << c.kind;
        EXPECT_EQ(record.vid, c.vid) << c.devClass << "/" << c.kind;
        EXPECT_EQ(record.pid, c.pid) << c.devClass << "/" << c.kind;
        EXPECT_STREQ(untouched.devOption.devName, c.name) << "the record copy is stored";
        if (c.result != 0) {
            EXPECT_EQ(untouched.openDev, nullptr);
            EXPECT_EQ(untouched.hPort, nullptr);
        }
        // For the UART kind this field carries 115200 instead of a hub number.
        if (c.kind == 5) {
            EXPECT_EQ(record.hubNo, 115200);
        }
    }

    // Kind 13 is refused earlier than kind 12 above: there the record copy was stored despite the
    // error, here the table stays empty.
    devOpt untouched{};
    record = DEFAULT_DEV_RECORD;
    record.devKind = 13;
    EXPECT_EQ(devOptSetup(&untouched, &record), static_cast<uint32_t>(RET_SDK_BAD_FUNCTION));
    EXPECT_EQ(untouched.devOption.devName[0], '\0');  // nothing stored at all
}

}  // namespace

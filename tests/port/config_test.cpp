/*
 * Checks how INI text becomes the USB identifier table, the work identifiers and the serial
 * settings. Each test writes its files through a SimMachine and then calls the readers.
 * loadUsbIdList fills the shared usbIdTable, which the helpers read back. A load without a
 * complete vendor and product pair leaves the earlier rows in place, so the order of loads within
 * a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/port_config.h"
#include "support/sim_machine.h"

namespace {

using testsupport::SimMachine;

// A row with vid 0 ends the table; whatever lies behind it is not looked at.
std::vector<UsbIdRecord> tableRows() {
    std::vector<UsbIdRecord> rows;
    for (const UsbIdRecord& r : usbIdTable) {
        if (r.vid == 0) break;
        rows.push_back(r);
    }
    return rows;
}

std::vector<uint16_t> tablePids() {
    std::vector<uint16_t> pids;
    for (const UsbIdRecord& r : tableRows()) pids.push_back(r.pid);
    return pids;
}

TEST(WorkingConfig, WithoutAFileTheBuiltInIdentifiersApply) {
    SimMachine machine;
    uint32_t vid = 0;
    uint32_t pid = 0;
    readIniUsbId(&vid, &pid);
    EXPECT_EQ(vid, 0x2541u);
    EXPECT_EQ(pid, 0x2547u);
    loadUsbIdList();
    EXPECT_EQ(tablePids(), (std::vector<uint16_t>{0x2547, 0x2548, 0x2549, 0x254A, 0x2550, 0x2551}));
}

TEST(WorkingConfig, IdentifierForms) {
    SimMachine machine;
    struct Case {
        const char* vid;
        const char* pid;
        uint32_t expectedVid;
        uint32_t expectedPid;
    };
    // Identifiers are hexadecimal with or without 0x. A product list yields its first entry here,
    // and -1 keeps its low 16 bits, 0xFFFF.
    const Case cases[] = {
        {"2541", "0x2550", 0x2541, 0x2550},
        {"  0X2541", "2550,2551", 0x2541, 0x2550},
        {"0x12345", "zz", 0x2345, 0},  // kept to 16 bits; no digit reads as 0
        {"-1", "0x0", 0xFFFF, 0},
        {"\"0x2541\"", "'0x2548'", 0x2541, 0x2548},  // quotes are not part of a value
    };
    for (const Case& c : cases) {
        machine.writeWorkingConfig(std::string("[SE_CONFIG]\nqvsWorkVid=") + c.vid + "\nqvsWorkPid=" + c.pid + "\n");
        uint32_t vid = 0;
        uint32_t pid = 0;
        readIniUsbId(&vid, &pid);
        EXPECT_EQ(vid, c.expectedVid) << c.vid;
        EXPECT_EQ(pid, c.expectedPid) << c.pid;
    }
}

TEST(WorkingConfig, ProductListsShapeTheTable) {
    SimMachine machine;
    machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=0x2541\nqvsWorkPid=0x2547,0x2548\nqvsWorkMi=-3\n");
    loadUsbIdList();
    EXPECT_EQ(tablePids(), (std::vector<uint16_t>{0x2547, 0x2548}));
    EXPECT_EQ(tableRows()[1].mi, 0);  // a negative interface becomes 0 in the table
    EXPECT_EQ(readWorkIds().mi, -3);  // while a port object keeps it as written
    EXPECT_EQ(readWorkIds().pid, 0x2547);

    machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=0x2541\nqvsWorkPid=0x2547,,0x2548\nqvsWorkMi=1\n");
    loadUsbIdList();
    // The empty entry between the commas repeats the identifier before it instead of being
    // dropped.
    EXPECT_EQ(tablePids(), (std::vector<uint16_t>{0x2547, 0x2547, 0x2548}));
    EXPECT_EQ(tableRows()[2].mi, 1);

    // Only 31 characters count: the list is cut inside its last identifier.
    machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=2541\nqvsWorkPid=0x2547,0x2548,0x2549,0x2550,0x2551\n");
    loadUsbIdList();
    // Four entries of 7 characters, commas included, take 28 of the 31; the remaining 3 are "0x2",
    // which reads as 0x2.
    EXPECT_EQ(tablePids(), (std::vector<uint16_t>{0x2547, 0x2548, 0x2549, 0x2550, 0x2}));

    // An incomplete pair changes nothing, and the built-in rows do not come back.
    machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=0x2541\n");
    loadUsbIdList();
    // These are the five rows of the load before.
    EXPECT_EQ(tablePids().size(), 5u);
    machine.remove("wystFile.ini");
    loadUsbIdList();
    EXPECT_EQ(tablePids().size(), 5u);
}

TEST(WorkingConfig, LongListsKeepFifteenRows) {
    SimMachine machine;
    // Sixteen identifiers, one more than the table keeps.
    machine.writeWorkingConfig("[SE_CONFIG]\nqvsWorkVid=1\nqvsWorkPid=1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10\n");
    loadUsbIdList();
    EXPECT_EQ(tablePids().size(), 15u);
    // The row after the fifteenth must stay zero, since readers such as tableRows stop at it.
    EXPECT_EQ(usbIdTable[15].vid, 0);
}

TEST(TestConfig, SerialSwitch) {
    SimMachine machine;
    EXPECT_FALSE(readTestConfig().serial);
    machine.writeTestConfig("[comm]\nuse=0\nport=3\n");
    // A port alone does not switch serial on; use decides.
    EXPECT_FALSE(readTestConfig().serial);
    machine.writeTestConfig("[comm]\nuse=1\nport=0\nbaud=115200\n");
    const TestConfig config = readTestConfig();
    EXPECT_TRUE(config.serial);
    // Port 0 is kept as written and does not turn serial off.
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.baud, 115200);
    // Quoted and hexadecimal numbers are accepted here too.
    machine.writeTestConfig("[comm]\nuse=\"1\"\nport=0x7\nbaud='9600'\n");
    const TestConfig quoted = readTestConfig();
    EXPECT_TRUE(quoted.serial);
    EXPECT_EQ(quoted.port, 7);
    EXPECT_EQ(quoted.baud, 9600);
}

}  // namespace

// The Win32 serial backend against tavrin-emu: run-under-wine.sh maps COM5 of
// the Wine prefix to the emulator's pseudo-terminal and puts a test
// configuration switching on serial mode at d:\dunmarcommtest.ini.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/clear_pairing.h"
#include "port/serial_transport.h"
#include "support/quiet_view.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"

namespace {

using testsupport::QuietView;

TEST(WineSerial, SerialModeListsComm) {
    devNameEntry list[DEV_NAME_LIST_MAX];
    std::memset(list, 0, sizeof list);
    uint16_t pid = 9;
    ASSERT_EQ(PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), 1, &pid), 1);
    EXPECT_STREQ(list[0].devName, "COMM");
    EXPECT_STREQ(list[0].nickName, "Nick_00");
    EXPECT_EQ(pid, 0);
}

TEST(WineSerial, RegistryListsTheMappedPort) {
    ComPortList ports{};
    ASSERT_TRUE(EnumComPorts(&ports));
    bool found = false;
    for (int i = 0; i < ports.count; ++i) found = found || ports.entries[i].portNumber == 5;
    EXPECT_TRUE(found) << "COM5 is not in HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
}

TEST(WineSerial, ClearsTheEmulatedReceiver) {
    QuietView view;
    uint32_t hDev = 0;
    EXPECT_EQ(runClearPairing(view, hDev), ClearOutcome::Cleared) << view.result;
    EXPECT_TRUE(view.mark);
}

}  // namespace

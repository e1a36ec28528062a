// Opens a transport by hub and port, the way an outside program's device
// record asks for it, for the default receiver identifiers.
#pragma once

#include "port/usb_port_comm.h"
#include "veltrix/frame_parsers.h"

namespace testsupport {

inline uint32_t openAtLocation(CUsbPortComm& port, int hub, int portNo) {
    port.devOption = DevRecord{};
    port.devOption.hubNo = hub;
    port.devOption.nPort = portNo;
    port.devOption.rxdFormate = pkgRxdFormate;
    port.devName[0] = '\0';
    port.vid = 0x2541;
    port.pid = 0x2547;
    return port.InitialByPort(&port, -1);
}

}  // namespace testsupport

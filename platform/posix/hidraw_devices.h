// HID interfaces of a Linux machine as Windows would present them. Every
// hidraw node of a USB HID device is walked up to its hid device (report
// descriptor), USB interface (interface number) and USB device (identifiers,
// version, serial, place on the bus), read straight from sysfs relative to
// each directory, once per device instance (see HidrawNode); each top-level
// collection of its report
// descriptor becomes one interface with a Windows-style device path:
//
//   \\?\hid#vid_2541&pid_2547[&mi_01][&col02]#hidraw3&5c1f02a4&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}
//
// "mi_" appears when the USB device has more than one interface (Windows'
// composite devices), "col" when the node has more than one top-level
// collection; the instance part names the node, a token of the USB device
// (a hash of its serial number, or of its bus and devpath when it has none)
// and the collection's index, so a path leads back to them, and a node
// number taken over by another device of the same make names another path.
// Nodes of other buses (Bluetooth, I2C) are passed over, as the receivers
// are USB devices.
//
// USB devices get a Windows-style instance identifier,
// USB\VID_2541&PID_2547\<serial, or bus-devpath when there is none>, and a
// location text "Port_#PPPP.Hub_#HHHH": the port is the device's port on its
// parent hub (the last number of its devpath), the hub is the bus number
// times 256 plus the parent hub's device address (so 0x0301 is the root hub
// of bus 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/hid_report_descriptor.h"

namespace platform {

struct HidrawInterface {
    std::string path;      // empty when the report descriptor is not understood
    std::string node;      // "/dev/hidraw3"
    std::string nodeName;  // "hidraw3"
    uint16_t vendorId;
    uint16_t productId;
    uint16_t version;  // the USB device's bcdDevice, 0 when unknown
    std::string name;  // the USB device's product string, "" when it has none
    hid::TopLevelCollection collection;
};

struct UsbDeviceEntry {
    std::string instanceId;
    std::string location;
};

// In hidraw node order, collections in descriptor order.
std::vector<HidrawInterface> listHidrawInterfaces();
std::vector<UsbDeviceEntry> listUsbDevices();
// errno of the node's permissions for reading and writing by this process
// (EACCES, ENOENT), 0 when it may open it.
int hidrawNodeAccessError(const std::string& node);
// One node: the interfaces as listHidrawInterfaces gives them, and the
// device instance they were read for (where the node's sysfs entry led; ""
// when the node is not there). A node is read once per instance; later looks
// cost one readlink.
struct HidrawNode {
    std::string identity;
    std::vector<HidrawInterface> interfaces;
};
HidrawNode readHidrawNode(const std::string& nodeName);
// The node as the last walk or look read it, without looking again: for a
// probe that follows a walk at once (empty when never read).
HidrawNode lastReadHidrawNode(const std::string& nodeName);
// Whether the open descriptor `fd` of node `nodeName` is on the device
// instance `identity` names (so the path read for that instance, token and
// all, is its): a receiver that took the node number in between does not pass.
bool openedNodeIs(int fd, const std::string& nodeName, const std::string& identity);
// The modalias of the USB interface of a node ("usb:v2541p2547d0100...ic03
// isc00ip00in01"), as udev rules match it; "" when unknown.
std::string hidrawInterfaceModalias(const std::string& nodeName);
// The interfaces of one node as listHidrawInterfaces gives them (empty when
// the node is not there or not a USB HID device's).
std::vector<HidrawInterface> describeHidrawNode(const std::string& nodeName);

// The parts of a path made by listHidrawInterfaces: the node's name and the
// collection's index, and the identifiers it names. False for other paths.
struct HidrawPathParts {
    std::string nodeName;
    uint32_t device;  // the USB device's token
    int collectionIndex;
    uint16_t vendorId;
    uint16_t productId;
};
bool parseHidrawPath(const char* path, HidrawPathParts* parts);

std::string hidrawPath(uint16_t vid, uint16_t pid, int interfaceNo, int collectionIndex, int collectionCount,
                       const std::string& nodeName, uint32_t device);

}  // namespace platform

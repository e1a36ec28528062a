// The HID devices the emulator's fronts present (tavrin-hid as a hidraw
// node, tavrin-usb as a USB device): their kinds, report descriptors and
// the receiver behind an interface that answers. Reports cross this class
// in hidraw's form, which is also what travels on the interrupt endpoints:
// the report number first only when the device numbers its reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/receiver_model.h"
#include "emulator/report_stream.h"
#include "emulator/request_assembler.h"

namespace emu {

// The longest report descriptor a hidraw node hands out (HID_MAX_DESCRIPTOR_SIZE).
constexpr size_t MAX_REPORT_DESCRIPTOR = 4096;

struct HidKind {
    // receiver, numbered, collections, keyboard, mouse; "custom" once a
    // descriptor of the caller's own is given.
    std::string name = "receiver";
    std::vector<uint8_t> descriptor;
    unsigned reportLen = 64;  // the receiver's report bytes without the report number
    // Zero bytes after the last End Collection up to this length in all, as
    // cheap receivers pad their descriptors (0: none).
    unsigned padTo = 0;
};

// Fills kind.descriptor for kind.name (or marks a given descriptor "custom").
// False for an unknown kind or a kind beside a descriptor of the caller's own.
bool buildDescriptor(HidKind& kind);

// "05010902..." into bytes; false when it is not whole hex bytes or too long.
bool parseHexDescriptor(const char* text, std::vector<uint8_t>& out);

// The device-kind options' help lines, in Simplified Chinese and English.
extern const char* const HID_KIND_HELP;

// An interface of the device: answers link frames when it is a receiver
// kind, takes and drops reports otherwise.
class HidFunction {
public:
    HidFunction(const HidKind& kind, ReceiverModel& model);

    bool answers() const;
    bool numbered() const;

    // One output report: `reportId` and the bytes after it. False when the
    // report number is not one this device has (a real device drops it).
    bool outputReport(uint8_t reportId, const uint8_t* data, size_t len);

    // An output report as it travels to the device (on the interrupt OUT
    // endpoint): the report number first only when the device numbers its
    // reports. False when the device dropped it.
    bool outputTransfer(const uint8_t* data, size_t len);

    // The next input report the receiver has to send, in hidraw's form.
    bool nextInputReport(std::vector<uint8_t>& out);

    long requests() const { return requests_; }

private:
    const HidKind& kind_;
    ReceiverModel& model_;
    ReportStream stream_;
    RequestAssembler assembler_;
    long requests_ = 0;
};

}  // namespace emu

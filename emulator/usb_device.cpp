/*
 * Answers USB requests for a full-speed HID device with one interface per given kind. The
 * constructor builds the device and configuration descriptors once. From then on control() serves
 * endpoint 0, splitting requests into standard and HID class ones, and interruptOut() takes output
 * transfers. Both output paths end in the interface's HidFunction, whose answers are queued per
 * interface until takeInterruptIn() fetches them. A false result from the request methods tells
 * the caller to stall.
 */
#include "emulator/usb_device.h"

namespace emu {

namespace {

constexpr uint8_t DESC_DEVICE = 1;
constexpr uint8_t DESC_CONFIGURATION = 2;
constexpr uint8_t DESC_STRING = 3;
constexpr uint8_t DESC_INTERFACE = 4;
constexpr uint8_t DESC_ENDPOINT = 5;
constexpr uint8_t DESC_HID = 0x21;
constexpr uint8_t DESC_REPORT = 0x22;

constexpr uint8_t REQ_GET_STATUS = 0;
constexpr uint8_t REQ_CLEAR_FEATURE = 1;
constexpr uint8_t REQ_GET_DESCRIPTOR = 6;
constexpr uint8_t REQ_GET_CONFIGURATION = 8;
constexpr uint8_t REQ_SET_CONFIGURATION = 9;
constexpr uint8_t REQ_GET_INTERFACE = 10;
constexpr uint8_t REQ_SET_INTERFACE = 11;
// Some of these share their numbers with the standard requests: 9 is both SET_CONFIGURATION and
// SET_REPORT. Only the type bits that control() examines first tell them apart.
constexpr uint8_t HID_GET_PROTOCOL = 0x03;
constexpr uint8_t HID_SET_REPORT = 0x09;
constexpr uint8_t HID_SET_IDLE = 0x0A;
constexpr uint8_t HID_SET_PROTOCOL = 0x0B;
constexpr uint8_t HID_REPORT_OUTPUT = 2;

constexpr uint8_t MAX_PACKET = 64;  // full speed: control and interrupt endpoints

// Byte by byte: GCC 12 takes a range insert of a list for an overflow (-Wstringop-overflow).
void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) out.push_back(b);
}

void le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A string descriptor's text: UTF-8 as UTF-16LE (surrogate pairs beyond the
// BMP), cut where the descriptor's 255 bytes end. A byte that starts no
// character stands for itself.
void utf16(std::vector<uint8_t>& out, const std::string& text) {
    // A pass adds at most four bytes, a surrogate pair, so it starts only if four still fit. The
    // output stays at 254 bytes or fewer, which the one-byte length field can hold, and a pair is
    // never split.
    for (size_t i = 0; i < text.size() && out.size() + 4 <= 255;) {
        const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
        uint32_t code = byte(i);
        // The lead byte gives the sequence length. E2 82 AC has E2 >> 4 == 14, so three bytes: the
        // mask 0x0F leaves 2, and six bits from each further byte give 0x20AC, stored as AC 20.
        size_t length = code < 0x80 ? 1 : (code >> 5) == 6 ? 2 : (code >> 4) == 14 ? 3 : (code >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text must not be read past it. Its lead byte then
        // stands alone, so a final E2 becomes U+00E2.
        if (i + length > text.size()) length = 1;
        if (length > 1) {
            code &= 0x7F >> length;
            for (size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
        }
        i += length;
        // Splits a code beyond 16 bits. For U+1F600, subtracting leaves 0xF600, whose upper bits
        // give D83D here and whose lower ten give DE00, written by the shared line below.
        if (code >= 0x10000) {
            code -= 0x10000;
            le16(out, static_cast<uint16_t>(0xD800 | (code >> 10)));
            code = 0xDC00 | (code & 0x3FF);
        }
        le16(out, static_cast<uint16_t>(code));
    }
}

// Used for the configuration descriptor and for a direct request alike, so the host reads the same
// report descriptor length both ways. It appends nine bytes, with the length in the last two.
void hidDescriptor(std::vector<uint8_t>& out, size_t reportDescriptorLen) {
    append(out, {9, DESC_HID, 0x11, 0x01, 0x00, 1, DESC_REPORT});
    le16(out, static_cast<uint16_t>(reportDescriptorLen));
}

// Keyboards and mice are boot interfaces (subclass 1, protocol 1 or 2), as
// the keyboard and mouse interfaces of real receivers are.
uint8_t bootProtocol(const HidKind& kind) { return kind.name == "keyboard" ? 1 : kind.name == "mouse" ? 2 : 0; }

// Interface 0 has 0x81 and 0x01, interface 1 has 0x82 and 0x02. An interface without an OUT
// endpoint still leaves its OUT number unused, so number and index stay tied together for the
// searches below.
uint8_t inEndpoint(size_t interface) { return static_cast<uint8_t>(0x81 + interface); }
uint8_t outEndpoint(size_t interface) { return static_cast<uint8_t>(0x01 + interface); }

}  // namespace

UsbDevice::UsbDevice(const UsbIdentity& identity, const std::vector<HidKind>& kinds, ReceiverModel& model)
    : identity_(identity) {
    for (const HidKind& kind : kinds) {
        auto function = std::make_unique<HidFunction>(kind, model);
        // Receivers take their requests on an interrupt OUT endpoint; the
        // other kinds, as keyboards do, get output reports through SET_REPORT.
        const bool hasOut = function->answers();
        // Only the address of the kind is kept, so the caller's vector must outlive this object
        // unchanged. The final true selects report protocol, the state a HID device starts in.
        interfaces_.push_back({&kind, std::move(function), hasOut, {}, true});
    }

    // The first 8 of 18 bytes; three 16-bit identifiers and the last four bytes complete them. The
    // class bytes are zero because each interface states its own class.
    device_ = {18, DESC_DEVICE, 0x00, 0x02, 0x00, 0x00, 0x00, MAX_PACKET};
    le16(device_, identity_.vid);
    le16(device_, identity_.pid);
    le16(device_, identity_.bcdDevice);
    append(device_, {1, 2, 3, 1});  // manufacturer, product, serial strings; one configuration

    std::vector<uint8_t>& c = configuration_descriptor_;
    // Bytes 2 and 3 hold the total length and are filled in at the end, when it is known.
    c = {9, DESC_CONFIGURATION, 0, 0, static_cast<uint8_t>(interfaces_.size()), 1, 0, 0xA0,
         50};  // bus powered, remote wake-up, 100 mA
    for (size_t i = 0; i < interfaces_.size(); ++i) {
        const Interface& iface = interfaces_[i];
        const uint8_t boot = bootProtocol(*iface.kind);
        append(c, {9, DESC_INTERFACE, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(iface.hasOut ? 2 : 1), 0x03,
                   static_cast<uint8_t>(boot != 0 ? 1 : 0), boot, 0});
        hidDescriptor(c, iface.kind->descriptor.size());
        // Interrupt endpoint with an interval of 1, so the host polls it every millisecond at full
        // speed.
        append(c, {7, DESC_ENDPOINT, inEndpoint(i), 0x03, MAX_PACKET, 0, 1});
        if (iface.hasOut) append(c, {7, DESC_ENDPOINT, outEndpoint(i), 0x03, MAX_PACKET, 0, 1});
    }
    // The total covers everything appended. One interface with an OUT endpoint gives 9 + 9 + 9 + 7
    // + 7 = 41, so byte 2 is 41 and byte 3 is 0.
    c[2] = static_cast<uint8_t>(c.size());
    c[3] = static_cast<uint8_t>(c.size() >> 8);
}

// Returns null for an interface the device does not have, which callers turn into a stall.
UsbDevice::Interface* UsbDevice::interfaceFor(uint16_t index) {
    return index < interfaces_.size() ? &interfaces_[index] : nullptr;
}

// Delivers the whole descriptor; control() cuts it to the length the host asked for. For the HID
// and report types wIndex is the interface number.
bool UsbDevice::descriptor(uint8_t type, uint8_t index, uint16_t wIndex, std::vector<uint8_t>& out) const {
    switch (type) {
        case DESC_DEVICE:
            out = device_;
            return true;
        case DESC_CONFIGURATION:
            if (index != 0) return false;
            out = configuration_descriptor_;
            return true;
        case DESC_STRING: {
            if (index == 0) {
                out = {4, DESC_STRING, 0x09, 0x04};  // English (United States)
                return true;
            }
            const std::string* text = index == 1   ? &identity_.manufacturer
                                      : index == 2 ? &identity_.product
                                      : index == 3 ? &identity_.serial
                                                   : nullptr;
            if (text == nullptr) return false;
            // The length is filled in after the text. "VX0" ends up as 8 bytes: 8, 3, then three
            // UTF-16 units.
            out = {0, DESC_STRING};
            utf16(out, *text);
            out[0] = static_cast<uint8_t>(out.size());
            return true;
        }
        case DESC_HID:
            if (wIndex >= interfaces_.size()) return false;
            out.clear();
            hidDescriptor(out, interfaces_[wIndex].kind->descriptor.size());
            return true;
        case DESC_REPORT:
            if (wIndex >= interfaces_.size()) return false;
            out = interfaces_[wIndex].kind->descriptor;
            return true;
        default:
            // Among others the device qualifier, which a full-speed-only
            // device stalls.
            return false;
    }
}

bool UsbDevice::standardRequest(const SetupPacket& setup, std::vector<uint8_t>& data) {
    const uint8_t recipient = setup.requestType & 0x1F;
    switch (setup.request) {
        case REQ_GET_DESCRIPTOR:
            return (setup.requestType & 0x80) != 0 && descriptor(static_cast<uint8_t>(setup.value >> 8),
                                                                 static_cast<uint8_t>(setup.value), setup.index, data);
        case REQ_SET_CONFIGURATION:
            // 0 returns the device to the unconfigured state, and 1 is the number its only
            // configuration carries in the descriptor.
            if (setup.value > 1) return false;
            configuration_ = static_cast<uint8_t>(setup.value);
            return true;
        case REQ_GET_CONFIGURATION:
            data = {configuration_};
            return true;
        case REQ_GET_STATUS:
            data = {0, 0};
            return true;
        case REQ_CLEAR_FEATURE:
            return recipient == 2;  // an endpoint's halt
        case REQ_GET_INTERFACE:
            if (interfaceFor(setup.index) == nullptr) return false;
            data = {0};
            return true;
        case REQ_SET_INTERFACE:
            // Each interface has only alternate setting 0, so choosing it changes nothing and any
            // other is refused.
            return interfaceFor(setup.index) != nullptr && setup.value == 0;
        default:
            return false;
    }
}

bool UsbDevice::classRequest(const SetupPacket& setup, std::vector<uint8_t>& data) {
    Interface* iface = interfaceFor(setup.index & 0xFF);
    if (iface == nullptr || (setup.requestType & 0x1F) != 1) return false;
    switch (setup.request) {
        case HID_SET_IDLE:
            // Accepted without storing a rate: reports are sent only when the function produces
            // one, never repeated on a timer.
            return true;
        case HID_GET_PROTOCOL:
            if (bootProtocol(*iface->kind) == 0) return false;
            data = {iface->reportProtocol ? uint8_t{1} : uint8_t{0}};
            return true;
        case HID_SET_PROTOCOL:
            if (bootProtocol(*iface->kind) == 0 || setup.value > 1) return false;
            iface->reportProtocol = setup.value == 1;
            return true;
        case HID_SET_REPORT: {
            // Output reports only: these devices have no feature reports.
            if ((setup.value >> 8) != HID_REPORT_OUTPUT) return false;
            const uint8_t id = static_cast<uint8_t>(setup.value);
            // A numbered report carries its number in front of its data.
            const size_t skip = id != 0 && !data.empty() ? 1 : 0;
            outputReport(*iface, id, data.data() + skip, data.size() - skip);
            return true;
        }
        default:
            // GET_REPORT, GET_IDLE, and the protocol requests of a non-boot
            // interface: a device without feature reports stalls them.
            return false;
    }
}

bool UsbDevice::control(const SetupPacket& setup, std::vector<uint8_t>& data) {
    // Bits 5 and 6 hold the type: 0x80 gives 0 (standard), while 0x21 and 0xA1 give 1 (class).
    // Other types match neither line below and are stalled.
    const uint8_t type = (setup.requestType >> 5) & 3;
    // The handlers work on a copy, so a refused or host-to-device request leaves the caller's data
    // as it was.
    std::vector<uint8_t> out = data;
    bool ok = false;
    if (type == 0) ok = standardRequest(setup, out);
    if (type == 1) ok = classRequest(setup, out);
    if (!ok) return false;
    if ((setup.requestType & 0x80) != 0) {
        // Hosts often read a descriptor in two steps. A request for 9 bytes of a 41-byte
        // configuration gets the first 9, which contain the total to ask for next.
        if (out.size() > setup.length) out.resize(setup.length);
        data = out;
    }
    return true;
}

void UsbDevice::outputReport(Interface& iface, uint8_t reportId, const uint8_t* data, size_t len) {
    // A report with a number the device does not have is dropped, as a
    // real device's firmware does.
    if (iface.function->outputReport(reportId, data, len)) queueAnswers(iface);
}

// Takes reports until the function has none left, as one request may produce several. They are
// queued in the order produced.
void UsbDevice::queueAnswers(Interface& iface) {
    std::vector<uint8_t> report;
    while (iface.function->nextInputReport(report)) iface.inReports.push_back(report);
}

bool UsbDevice::interruptOut(uint8_t endpoint, const uint8_t* data, size_t len) {
    for (size_t i = 0; i < interfaces_.size(); ++i) {
        Interface& iface = interfaces_[i];
        if (!iface.hasOut || outEndpoint(i) != endpoint) continue;
        // The transfer is passed on whole, with no report id split off as SET_REPORT does. True
        // below means the endpoint exists, whether or not any answer was queued.
        if (iface.function->outputTransfer(data, len)) queueAnswers(iface);
        return true;
    }
    return false;
}

bool UsbDevice::isInterruptIn(uint8_t endpoint) const {
    for (size_t i = 0; i < interfaces_.size(); ++i)
        if (inEndpoint(i) == endpoint) return true;
    return false;
}

bool UsbDevice::hasInterruptIn(uint8_t endpoint) const {
    for (size_t i = 0; i < interfaces_.size(); ++i)
        if (inEndpoint(i) == endpoint) return !interfaces_[i].inReports.empty();
    return false;
}

// False means either an empty queue or an unknown endpoint, and out is left untouched. A caller
// that must tell the two apart asks isInterruptIn() first.
bool UsbDevice::takeInterruptIn(uint8_t endpoint, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < interfaces_.size(); ++i) {
        Interface& iface = interfaces_[i];
        if (inEndpoint(i) != endpoint || iface.inReports.empty()) continue;
        out = iface.inReports.front();
        iface.inReports.pop_front();
        return true;
    }
    return false;
}

// For unplugging: a device plugged in again starts unconfigured and with empty queues.
void UsbDevice::dropPendingReports() {
    for (Interface& iface : interfaces_) iface.inReports.clear();
    configuration_ = 0;
}

long UsbDevice::requests() const {
    long n = 0;
    for (const Interface& iface : interfaces_) n += iface.function->requests();
    return n;
}

}  // namespace emu

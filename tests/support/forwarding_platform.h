// A platform that passes every operation to another one, for tests (and fuzz
// targets) that change what a few operations answer; and one built on it that
// watches the serial calls and sets the calendar clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace testsupport {

// Hands each call's arguments unchanged to the wrapped platform and returns its answer as it
// comes, so a derived class overrides just the operations it wants to alter. Device sets and
// handles are the inner platform's own values: what one call returns can be passed to a later one,
// through the wrapper or directly. SerialSpyPlatform notes a serial call first and then forwards
// it through this class, while its calendar time comes from its own field. Calls the inner
// platform makes on itself do not pass through the overrides here.
class ForwardingPlatform : public platform::Platform {
public:
    // Keeps a reference and no copy, so the inner platform must outlive this object.
    explicit ForwardingPlatform(platform::Platform& inner) : inner_(inner) {}

    using DevSet = platform::DevSet;
    using OsHandle = platform::OsHandle;
    using WalkResult = platform::WalkResult;

    DevSet hidInterfaceSet() override { return inner_.hidInterfaceSet(); }
    WalkResult hidInterfacePath(DevSet s, uint32_t i, char* p, uint32_t c) override {
        return inner_.hidInterfacePath(s, i, p, c);
    }
    WalkResult describeHidInterface(DevSet s, uint32_t i, veltrix_hid_interface* info) override {
        return inner_.describeHidInterface(s, i, info);
    }
    void releaseDevSet(DevSet s) override { inner_.releaseDevSet(s); }
    OsHandle openDevice(const char* p, platform::OpenMode m) override { return inner_.openDevice(p, m); }
    bool hidAttributes(OsHandle d, platform::HidAttributes* a) override { return inner_.hidAttributes(d, a); }
    bool hidCaps(OsHandle d, platform::HidCaps* c) override { return inner_.hidCaps(d, c); }
    bool writeReport(OsHandle d, const uint8_t* r, uint32_t l, uint32_t* w) override {
        return inner_.writeReport(d, r, l, w);
    }
    uint32_t readReport(OsHandle d, OsHandle e, uint8_t* r, uint32_t l, int32_t w) override {
        return inner_.readReport(d, e, r, l, w);
    }
    OsHandle createEvent(const char* n) override { return inner_.createEvent(n); }
    OsHandle createMutex(const char* n) override { return inner_.createMutex(n); }
    void closeHandle(OsHandle h) override { inner_.closeHandle(h); }
    void sleepMs(uint32_t ms) override { inner_.sleepMs(ms); }
    bool hasLocationProperty() override { return inner_.hasLocationProperty(); }
    DevSet usbDeviceSet() override { return inner_.usbDeviceSet(); }
    WalkResult usbDeviceInstanceId(DevSet s, uint32_t i, char* id, uint32_t c) override {
        return inner_.usbDeviceInstanceId(s, i, id, c);
    }
    bool usbDeviceLocation(DevSet s, uint32_t i, char* t, uint32_t c) override {
        return inner_.usbDeviceLocation(s, i, t, c);
    }
    OsHandle openComPort(const char* n) override { return inner_.openComPort(n); }
    bool configureComPort(OsHandle p, int32_t b) override { return inner_.configureComPort(p, b); }
    void setComTimeouts(OsHandle p, int32_t t) override { inner_.setComTimeouts(p, t); }
    void purgeComPort(OsHandle p) override { inner_.purgeComPort(p); }
    bool comWrite(OsHandle p, const uint8_t* d, uint32_t l, uint32_t* w) override {
        return inner_.comWrite(p, d, l, w);
    }
    bool comRead(OsHandle p, uint8_t* b, uint32_t l, uint32_t* g) override { return inner_.comRead(p, b, l, g); }
    OsHandle serialMapOpen(uint32_t* c, uint32_t* l) override { return inner_.serialMapOpen(c, l); }
    bool serialMapValue(OsHandle m, uint32_t i, char* n, uint32_t nc, uint8_t* d, uint32_t dc, uint32_t* s) override {
        return inner_.serialMapValue(m, i, n, nc, d, dc, s);
    }
    void serialMapClose(OsHandle m) override { inner_.serialMapClose(m); }
    int64_t calendarSeconds() override { return inner_.calendarSeconds(); }
    uint32_t profileString(const char* s, const char* k, const char* f, char* o, uint32_t z, const char* p) override {
        return inner_.profileString(s, k, f, o, z, p);
    }
    int32_t profileInt(const char* s, const char* k, int32_t f, const char* p) override {
        return inner_.profileInt(s, k, f, p);
    }
    bool currentDirectory(char* o, uint32_t s) override { return inner_.currentDirectory(o, s); }
    char directorySeparator() const override { return inner_.directorySeparator(); }
    const char* testConfigPath() override { return inner_.testConfigPath(); }

private:
    // Not owned, and bound for life: a reference cannot be pointed at another platform later.
    platform::Platform& inner_;
};

class SerialSpyPlatform final : public ForwardingPlatform {
public:
    using ForwardingPlatform::ForwardingPlatform;

    // Moves only when a test assigns it: sleepMs still goes to the inner platform and leaves it
    // alone. After clock += 5 the next calendarSeconds answers 1005.
    int64_t clock = 1000;  // calendar seconds as the code under test sees them
    // Length asked for in each comWrite, in call order; the bytes themselves are not kept. Nothing
    // here empties the records, so a test that looks at one phase clears them first.
    std::vector<uint32_t> writes;
    // Buffer size asked for in each comRead, not the count received: a request for 64 bytes
    // answered with 10 is recorded as 64.
    std::vector<uint32_t> readRequests;
    int purges = 0;

    // The qualified call matters: a plain purgeComPort would call this override again without end.
    void purgeComPort(OsHandle p) override {
        ++purges;
        ForwardingPlatform::purgeComPort(p);
    }
    // Recorded before forwarding, so a write that fails or comes up short still leaves its entry.
    bool comWrite(OsHandle p, const uint8_t* d, uint32_t l, uint32_t* w) override {
        writes.push_back(l);
        return ForwardingPlatform::comWrite(p, d, l, w);
    }
    // Reads that fail or bring nothing are recorded too, so the number of entries is the number of
    // attempts.
    bool comRead(OsHandle p, uint8_t* b, uint32_t l, uint32_t* g) override {
        readRequests.push_back(l);
        return ForwardingPlatform::comRead(p, b, l, g);
    }
    // Does not forward, so the inner platform's own time never shows through this object.
    int64_t calendarSeconds() override { return clock; }
};

}  // namespace testsupport

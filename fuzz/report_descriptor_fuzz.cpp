// The report-descriptor parser of the Linux HID backend. Checked: a refused
// descriptor leaves nothing behind; an accepted one has 1 to 32 collections,
// each with input report IDs exactly when it has input reports, and numbered
// exactly when one of its input reports has an ID.
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "platform/posix/hid_report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::hid::ReportDescriptor d;
    if (!platform::hid::parseReportDescriptor(data, size, &d)) {
        FUZZ_CHECK(d.count == 0);
        return 0;
    }
    FUZZ_CHECK(d.count >= 1 && d.count <= platform::hid::MAX_TOP_LEVEL_COLLECTIONS);
    for (int i = 0; i < d.count; ++i) {
        const platform::hid::TopLevelCollection& c = d.collections[i];
        bool numberedInput = false;
        for (int id = 1; id < 256; ++id) numberedInput = numberedInput || c.hasInputReport(static_cast<uint8_t>(id));
        FUZZ_CHECK((numberedInput || c.hasInputReport(0)) == (c.inputLen > 0));
        FUZZ_CHECK(c.numbered == numberedInput);
    }
    return 0;
}

/*
 * Builds the records and documents behind --json and writes them out. A document starts from a
 * common header, the commands add their own fields, and the finished object is serialised in one
 * go. Device records come from a listing entry, or from a path that is first looked up in a fresh
 * listing.
 */
#include "app/cli/json_report.h"

#include <cstdio>
#include <vector>

#include "app/cli/cli_system.h"
#include "app/cli/hid_diagnostics.h"

// The cast requires the enum's values to equal the library's outcome numbers.
const char* outcomeKey(ClearOutcome outcome) { return veltrix_outcome_key(static_cast<int32_t>(outcome)); }

const char* statusKey(ClearOutcome verdict) {
    return verdict == ClearOutcome::Cleared ? "would_clear" : outcomeKey(verdict);
}

nlohmann::json deviceRecord(const veltrix_hid_interface& hid) {
    // Every key is set from the start, so a script finds the same keys whether or not the device
    // could be described.
    nlohmann::json record = {{"path", hid.path},
                             {"node", hid.node[0] != '\0' ? nlohmann::json(hid.node) : nlohmann::json(nullptr)},
                             {"name", nullptr},
                             {"vid", nullptr},
                             {"pid", nullptr},
                             {"usage_page", nullptr},
                             {"usage", nullptr},
                             {"input_report_length", nullptr},
                             {"output_report_length", nullptr},
                             {"feature_report_length", nullptr}};
    if (!hid.described) return record;
    record["name"] = hid.name;
    record["vid"] = hid.vid;
    record["pid"] = hid.pid;
    record["usage_page"] = hid.usage_page;
    record["usage"] = hid.usage;
    record["input_report_length"] = hid.input_report_length;
    record["output_report_length"] = hid.output_report_length;
    record["feature_report_length"] = hid.feature_report_length;
    return record;
}

nlohmann::json deviceRecord(const std::string& path) {
    const std::vector<veltrix_hid_interface> interfaces = hidInterfacesNow();
    if (const veltrix_hid_interface* hid = findHidInterface(interfaces, path)) return deviceRecord(*hid);
    // Zero-initialised, so it counts as not described and has no node. Copying at most one byte
    // less than the array's size keeps the final zero, and a longer path is cut.
    veltrix_hid_interface unknown{};
    path.copy(unknown.path, sizeof unknown.path - 1);
    return deviceRecord(unknown);
}

// nlohmann::json turns a braced list into an object when each element is a pair starting with a
// string, as here.
nlohmann::json jsonDocument(const char* command) { return {{"version", 1}, {"command", command}}; }

void printJson(const nlohmann::json& document) {
    // Texts that are not UTF-8 (a device's name) are replaced, never a reason to fail.
    cli_system::writeDocument(stdout, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

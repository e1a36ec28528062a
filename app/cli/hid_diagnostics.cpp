/*
 * Looks up and prints entries of the library's HID listing. The lookup works on a list the caller
 * holds, while the printing takes a fresh one and writes it either as tab-separated lines or as a
 * single JSON document.
 */
#include "app/cli/hid_diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/cli/json_report.h"
#include "app/cli/user_text.h"

const veltrix_hid_interface* findHidInterface(const std::vector<veltrix_hid_interface>& list, const std::string& path) {
    const auto samePath = [&path](const veltrix_hid_interface& hid) {
        const std::string other = hid.path;
        // An empty path matches nothing, since the listing can hold entries without a path. Equal
        // sizes must be established first, because std::equal reads as many characters from `path`
        // as `other` has.
        return !path.empty() && other.size() == path.size() &&
               std::equal(other.begin(), other.end(), path.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(list.begin(), list.end(), samePath);
    // The result points into the caller's list and is valid only while that list is alive and
    // unchanged.
    return found == list.end() ? nullptr : &*found;
}

int printHidInterfaces(bool json) {
    int listed = 0;
    nlohmann::json document = jsonDocument("devices");
    document["devices"] = nlohmann::json::array();
    for (const veltrix_hid_interface& hid : hidInterfacesNow()) {
        // Such an entry is reported but not counted, so a listing of nothing else returns 0.
        if (hid.path[0] == '\0') {
            const std::string node = hid.node;
            tellUser(node + ": 报告描述符无法解析", node + ": report descriptor not understood");
            continue;
        }
        ++listed;
        if (json) {
            document["devices"].push_back(deviceRecord(hid));
            continue;
        }
        std::printf("%s\t%04x:%04x\t%04X:%04X\t%u\t%u\t%u%s%s\n", hid.path, hid.vid, hid.pid, hid.usage_page, hid.usage,
                    hid.input_report_length, hid.output_report_length, hid.feature_report_length,
                    hid.node[0] != '\0' ? "\t" : "", hid.node);
    }
    if (json) {
        document["exit_status"] = listed > 0 ? 0 : 1;
        printJson(document);
    }
    return listed;
}

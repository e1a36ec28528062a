// Linux's own names of HID devices (/dev/hidrawN) and why a receiver's node
// cannot be opened.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/cli/cli_system.h"
#include "app/cli/hid_diagnostics.h"
#include "app/cli/user_text.h"
#include "app/english_texts.h"
#include "app/permission_hint.h"

namespace cli_system {

namespace {

// Needs at least one digit after the prefix: "hidraw3" passes, while "hidraw" and "hidraw3x" do
// not.
bool isHidrawName(const std::string& name) {
    return name.size() > 6 && name.compare(0, 6, "hidraw") == 0 &&
           name.find_first_not_of("0123456789", 6) == std::string::npos;
}

}  // namespace

// Follows links to the real file, then searches the listing for interfaces on that node. On
// failure it returns "" and fills `*problem`; on success `*problem` is left untouched, so callers
// can test it for emptiness.
std::string devicePathOfName(const std::string& name, std::string* problem) {
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr) {
        *problem = std::strerror(errno);
        return "";
    }
    // realpath allocated the buffer, so it is copied and freed before any of the returns below.
    const std::string file = real;
    std::free(real);
    if (!isHidrawName(file.substr(file.rfind('/') + 1))) {
        *problem = "not a hidraw node (" + file + ")";
        return "";
    }
    // One node can carry several interfaces; this keeps the first as a fallback while the loop
    // looks for a vendor-defined one.
    std::string first;
    for (const veltrix_hid_interface& hid : hidInterfacesNow()) {
        if (hid.path[0] == '\0' || file != hid.node) continue;
        // The receiver's is the vendor-defined collection.
        if (hid.usage_page >= 0xFF00) return hid.path;
        if (first.empty()) first = hid.path;
    }
    if (first.empty()) *problem = file + " is no HID interface of a USB device";
    return first;
}

void hintUnopenableReceivers(std::set<std::string>* said) {
    const PermissionHint hint = findUnopenableReceivers(said);
    if (hint.nodes.empty()) return;
    const HintWords words = hintWords(hint);
    std::string chinese = withValue(words.leadChinese, hint.nodes) + ": " + words.remedyChinese;
    std::string english = withValue(words.leadEnglish, hint.nodes) + ": " + words.remedyEnglish;
    // The rule note is optional: both languages get it together, decided by the English pointer
    // alone.
    if (words.ruleNoteEnglish != nullptr) {
        chinese += withValue(words.ruleNoteChinese, hint.ruleFile);
        english += withValue(words.ruleNoteEnglish, hint.ruleFile);
    }
    tellUser(chinese, english);
}

}  // namespace cli_system

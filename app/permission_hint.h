// Receivers that are attached but may not be opened for lack of permission,
// and what their user can do about it: the command line prints this as a
// hint, the desktop window shows it in place of "no receiver".
#pragma once

#include <set>
#include <string>

struct PermissionHint {
    std::string nodes;        // "/dev/hidraw3 /dev/hidraw5"; "" when there are none
    bool ruleCovers = false;  // the udev rule in force covers them: this is not the seat's session
    std::string ruleFile;     // the udev rule in force; "" when none is installed
};

// With `said`, nodes in it are passed over and those found are added, so a
// wait names each node once.
PermissionHint findUnopenableReceivers(std::set<std::string>* said = nullptr);

// The hint's words: each part in Chinese and in English. The English parts
// are the catalogues' message identifiers, and the Chinese ones are what the
// Chinese catalogue gives for them (a test holds the two together), so the
// command line and the window say the same. In the leads, "%s" stands for the
// nodes; in the notes, for the rule file.
struct HintWords {
    const char* leadChinese;
    const char* leadEnglish;
    const char* remedyChinese;
    const char* remedyEnglish;
    const char* ruleNoteChinese;  // nullptr when there is nothing to add
    const char* ruleNoteEnglish;
};
HintWords hintWords(const PermissionHint& hint);

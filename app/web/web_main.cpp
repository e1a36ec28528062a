// The page's calls into the library, compiled to WebAssembly: the clear and
// the look, run by the library itself over WebHID, and what the page needs to
// show them (the receivers it may ask the browser for, the listing, the
// fronts' words). Each returns UTF-8 text the page parses; nothing of the
// protocol is in JavaScript.
#include <emscripten.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "app/clear_pairing.h"
#include "app/english_texts.h"
#include "app/listed_receivers.h"
#include "port/port_config.h"
#include "veltrix/clear.h"
#include "veltrix/version.h"

namespace {

std::string& reply() {
    static std::string text;
    return text;
}

const char* answer(std::string text) {
    reply() = std::move(text);
    return reply().c_str();
}

}  // namespace

// Tells the page the outcome the moment the library knows it.
EM_JS(void, webOutcomeKnown, (int outcome, const char* path), {
    if (Module.onOutcome) Module.onOutcome(outcome, UTF8ToString(path));
});

namespace {

void outcomeKnown(void*, const veltrix_clear_result* result) { webOutcomeKnown(result->outcome, result->path); }

}  // namespace

extern "C" {

// The library's clear of the receiver at `path` ("" for the library's own
// choice); the outcome is also told through Module.onOutcome as soon as known.
EMSCRIPTEN_KEEPALIVE int web_clear(const char* path) {
    return veltrix_clear_pairing(path, nullptr, outcomeKnown, nullptr);
}

// A look without clearing: "verdict\tinfo read\tnine bytes in hex\tmouse asked\tmouse answered\tpath".
EMSCRIPTEN_KEEPALIVE const char* web_status(const char* path) {
    veltrix_pairing_status status;
    veltrix_get_pairing_status(path, &status);
    char info[32] = {};
    for (int i = 0; i < 9; ++i) std::snprintf(info + 3 * i, 4, i == 0 ? "%02x" : " %02x", status.info[i]);
    return answer(std::to_string(status.verdict) + "\t" + std::to_string(status.info_read) + "\t" + info + "\t" +
                  std::to_string(status.mouse_asked) + "\t" + std::to_string(status.mouse_answered) + "\t" +
                  status.path);
}

// The receivers the listing finds among the granted devices, one a line:
// nickname, a tab, path.
EMSCRIPTEN_KEEPALIVE const char* web_receivers() {
    std::string lines;
    for (const ListedReceiver& receiver : listedReceivers()) lines += receiver.nickname + "\t" + receiver.path + "\n";
    return answer(lines);
}

// The identifiers the listing looks for, 0x254F first: "vid:pid" a line, in hex.
EMSCRIPTEN_KEEPALIVE const char* web_receiver_ids() {
    char line[16];
    std::snprintf(line, sizeof line, "%04x:%04x\n", TRY_VID, TRY_PID);
    std::string lines = line;
    loadUsbIdList();
    const std::lock_guard<std::mutex> hold(usbIdTableLock());
    for (const UsbIdRecord& row : usbIdTable) {
        if (row.vid == 0) break;
        std::snprintf(line, sizeof line, "%04x:%04x\n", row.vid, row.pid);
        lines += line;
    }
    return answer(lines);
}

// The words every front shows, as "name\tChinese\tEnglish" lines: the
// outcomes by key, the success mark, the dialog's words and the version.
EMSCRIPTEN_KEEPALIVE const char* web_words() {
    std::string lines;
    const auto add = [&lines](const std::string& name, const char* chinese, const char* english) {
        lines += name + "\t" + chinese + "\t" + english + "\n";
    };
    for (int outcome = VELTRIX_CLEARED; outcome <= VELTRIX_CLEAR_REFUSED; ++outcome)
        add(veltrix_outcome_key(outcome), veltrix_outcome_text(outcome), veltrix_outcome_english(outcome));
    add("success_mark", SUCCESS_MARK_TEXT, SUCCESS_MARK_ENGLISH);
    add("caption", CAPTION_WORD.chinese, CAPTION_WORD.english);
    add("clear_button", CLEAR_BUTTON_WORD.chinese, CLEAR_BUTTON_WORD.english);
    add("about_title", ABOUT_TITLE_WORD.chinese, ABOUT_TITLE_WORD.english);
    add("about_version", ABOUT_VERSION_WORD.chinese, ABOUT_VERSION_WORD.english);
    add("about_copyright", ABOUT_COPYRIGHT_WORD.chinese, ABOUT_COPYRIGHT_WORD.english);
    add("ok", OK_WORD.chinese, OK_WORD.english);
    add("version", VELTRIX_VERSION_STRING, VELTRIX_VERSION_STRING);
    return answer(lines);
}

}  // extern "C"

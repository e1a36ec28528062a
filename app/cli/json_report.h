// The command line's JSON documents (--json): one document on standard
// output, keys in English, texts in UTF-8, "version": 1. Keys are only ever
// added; the records and outcome keys below are what scripts rely on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/clear_pairing.h"
#include "veltrix/diagnostics.h"

// The outcome of a clear as a stable key: "cleared", "no_receiver",
// "info_failed", "not_receiver", "mouse_on", "clear_refused".
const char* outcomeKey(ClearOutcome outcome);
// What a look at a receiver found: "would_clear", or the key of the outcome a
// clear would end in.
const char* statusKey(ClearOutcome verdict);

// A HID interface's record: path, node (Linux's), name (the device's
// product string), vid, pid, usage_page, usage,
// input/output/feature_report_length (null what is not known).
nlohmann::json deviceRecord(const veltrix_hid_interface& hid);
// The record of the interface of this device path as the library lists it
// now; the path alone when it is not listed.
nlohmann::json deviceRecord(const std::string& path);

// {"version": 1, "command": COMMAND}
nlohmann::json jsonDocument(const char* command);
// The document, then a newline, on standard output.
void printJson(const nlohmann::json& document);

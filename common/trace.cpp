/*
 * Builds each trace line as one string, time and session first, and hands it to standard error in
 * a single write. The macros in the header test traceOn; traceLine and traceBytes do not, and
 * print whenever they are called. The session number is kept per thread and set by TraceSession
 * for its lifetime.
 */
#include "common/trace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace veltrix {

bool traceOn = false;

namespace {

std::chrono::steady_clock::time_point traceStart;
// -1 means no session, so slot 0 is still named in the line.
thread_local int traceSlot = -1;

// "[  12.345 ms] session 3: ", what every line begins with.
std::string lineStart() {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - traceStart).count();
    char start[64];
    if (traceSlot >= 0)
        std::snprintf(start, sizeof start, "[%8.3f ms] session %d: ", static_cast<double>(us) / 1000.0, traceSlot);
    else
        std::snprintf(start, sizeof start, "[%8.3f ms] ", static_cast<double>(us) / 1000.0);
    return start;
}

// The whole line in one call: standard error is unbuffered, and a stream's
// call is not interleaved with another thread's.
void writeLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void setTrace(bool on) {
    // Only a change from off to on restarts the clock; turning on a running trace keeps its times
    // continuous.
    if (on && !traceOn) traceStart = std::chrono::steady_clock::now();
    traceOn = on;
}

void traceLine(const char* format, ...) {
    std::string line = lineStart();
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const size_t at = line.size();
        // One extra place for the terminating zero, cut off again below: a 14-character start and
        // 5 characters of text grow to 20, then shrink to 19.
        line.resize(at + static_cast<size_t>(length) + 1);
        std::vsnprintf(&line[at], static_cast<size_t>(length) + 1, format, again);
        line.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
    writeLine(std::move(line));
}

void traceBytes(const char* title, const char* where, const uint8_t* data, size_t len) {
    std::string line = lineStart() + title + " " + std::to_string(len) + " bytes" + (*where != '\0' ? " " : "") +
                       where + ":";
    line.reserve(line.size() + len * 3);
    // A space, two hex digits and the terminating zero.
    char hex[4];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", data[i]);
        line += hex;
    }
    writeLine(std::move(line));
}

// Keeping the earlier slot lets sessions nest; each object has to end on the thread that made it,
// innermost first.
TraceSession::TraceSession(int slot) : previous_(traceSlot) { traceSlot = slot; }

TraceSession::~TraceSession() { traceSlot = previous_; }

}  // namespace veltrix

// The trace: one line per event on standard error, each with the
// milliseconds since the trace began and, within a session, the session it
// belongs to. A run-time switch that programs turn on (veltrix --trace);
// while it is off, a trace point costs one predictable branch and evaluates
// none of its arguments. Frames and reports are traced as they cross the
// port, never key material. Each line is written whole, in one call, so
// lines of sessions on different threads never tear.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrix {

extern bool traceOn;
// Turns the trace on (and starts its clock) or off.
void setTrace(bool on);
void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "TITLE N bytes WHERE: 00 11 22 ..."
void traceBytes(const char* title, const char* where, const uint8_t* data, size_t len);

// While it lives, the calling thread's trace lines say they are about this
// session ("session 3: ..."); the one before is back after it.
class TraceSession {
public:
    explicit TraceSession(int slot);
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

private:
    int previous_;
};

}  // namespace veltrix

#define VELTRIX_TRACE(...)                                                          \
    do {                                                                            \
        if (__builtin_expect(veltrix::traceOn, 0)) veltrix::traceLine(__VA_ARGS__); \
    } while (0)
#define VELTRIX_TRACE_BYTES(...)                                                     \
    do {                                                                             \
        if (__builtin_expect(veltrix::traceOn, 0)) veltrix::traceBytes(__VA_ARGS__); \
    } while (0)

#include "common/trace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace veltrix {

bool traceOn = false;

namespace {

std::chrono::steady_clock::time_point traceStart;

void stamp() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - traceStart).count();
    std::fprintf(stderr, "[%8.3f ms] ", static_cast<double>(ms) / 1000.0);
}

}  // namespace

void setTrace(bool on) {
    if (on && !traceOn) traceStart = std::chrono::steady_clock::now();
    traceOn = on;
}

void traceLine(const char* format, ...) {
    stamp();
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void traceBytes(const char* title, const char* where, const uint8_t* data, size_t len) {
    std::string line;
    line.reserve(len * 3);
    char hex[4];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", data[i]);
        line += hex;
    }
    stamp();
    std::fprintf(stderr, "%s %lu bytes%s%s:%s\n", title, static_cast<unsigned long>(len), *where != '\0' ? " " : "",
                 where, line.c_str());
}

}  // namespace veltrix

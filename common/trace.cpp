#include "common/trace.h"

#if VELTRIX_TRACE
#include <cstdarg>
#include <cstdio>

namespace veltrix {

void trace(int level, const char* format, ...) {
    std::fprintf(stderr, "[veltrix:%d] ", level);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void traceHex(int level, const char* title, const uint8_t* data, size_t len) {
    std::fprintf(stderr, "[veltrix:%d] %s (%zu bytes):", level, title, len);
    for (size_t i = 0; i < len; ++i) std::fprintf(stderr, "%s%02X", i % 32 ? " " : "\n  ", data[i]);
    std::fputc('\n', stderr);
}

}  // namespace veltrix
#endif

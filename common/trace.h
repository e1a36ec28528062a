// Step tracing for every layer. In the shipped configuration both routines are
// empty inline functions, so nothing is logged, no console opens and no file is
// written; a developer build with VELTRIX_TRACE on prints to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrix {

enum TraceLevel { TRACE_ERROR = 1, TRACE_INFO = 2, TRACE_DATA = 3 };

#if VELTRIX_TRACE
void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void traceHex(int level, const char* title, const uint8_t* data, size_t len);
#else
inline void trace(int, const char*, ...) {}
inline void traceHex(int, const char*, const uint8_t*, size_t) {}
#endif

}  // namespace veltrix

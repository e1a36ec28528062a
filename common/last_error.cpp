#include "common/last_error.h"

#include <cstdio>
#include <cstring>

namespace veltrix {

namespace {

// Each thread's own: what one thread met does not overwrite what another is
// about to read.
thread_local char lastText[512] = "";

}  // namespace

void noteOsError(const char* call, const char* subject, int error) {
    std::snprintf(lastText, sizeof lastText, "%s %s: %s", call, subject, std::strerror(error));
}

void noteFailure(const char* text) { std::snprintf(lastText, sizeof lastText, "%s", text); }

void clearFailure() { lastText[0] = '\0'; }

const char* lastFailure() { return lastText; }

}  // namespace veltrix

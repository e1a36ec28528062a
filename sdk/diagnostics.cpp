// The trace switch and the settings check, offered to programs.
#include "common/trace.h"
#include "sdk/sm4_setting.h"
#include "veltrix/diagnostics.h"

extern "C" void veltrix_set_trace(int32_t on) { veltrix::setTrace(on != 0); }

extern "C" const char* veltrix_setting_problem(void) { return sm4Setting().problem; }

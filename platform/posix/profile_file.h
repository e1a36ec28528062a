// INI files read the way the Windows profile functions read them, for the
// platforms that have none: a missing file, section or key gives the caller's
// default; section and key names match without regard to ASCII case; values
// lose surrounding blanks; text is cut to the caller's buffer, zero included.
#pragma once

#include <cstdint>

namespace platform {

// As GetPrivateProfileStringA: copies at most size - 1 characters and a zero,
// returns the number copied. A default's trailing blanks are dropped too.
uint32_t profileFileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path);

// As GetPrivateProfileIntA: the default when the key is missing, otherwise the
// leading decimal number of the value (with optional sign), 0 when none.
int32_t profileFileInt(const char* section, const char* key, int32_t fallback, const char* path);

}  // namespace platform

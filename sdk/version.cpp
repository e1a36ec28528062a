// The library's own version, as the program runs with it.
#include "veltrix/version.h"

extern "C" const veltrix_version* veltrix_get_version(void) {
    static const veltrix_version version = {VELTRIX_VERSION_MAJOR, VELTRIX_VERSION_MINOR, VELTRIX_VERSION_PATCH,
                                            VELTRIX_VERSION_BUILD, VELTRIX_VERSION_STRING};
    return &version;
}

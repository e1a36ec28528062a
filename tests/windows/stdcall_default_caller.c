/* The headers as a 32-bit program sees them whose compiler takes stdcall for
 * every function that says nothing else (GCC's -mrtd here, Visual C++'s /Gz
 * there): each function the library exports, and each function type it
 * calls back through, must still be of C's convention, as the library was
 * built. Compiled only, with -mrtd: a pointer of C's convention that a
 * function's address does not convert to is an error, so one declaration
 * that lost its __cdecl fails the build. */
#include <veltrix/veltrix.h>

/* One per exported name, from the library's symbol map. */
#define VELTRIX_AS_CDECL(name)                              \
    extern __typeof__(name) __cdecl* const name##_as_cdecl; \
    __typeof__(name) __cdecl* const name##_as_cdecl = &name;
#include "exported_names_as_cdecl.h"

/* The types the library calls through take functions of C's convention. */
static int32_t __cdecl parser(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen) {
    (void)chunk;
    (void)chunkLen;
    (void)frame;
    (void)frameLen;
    return 0;
}
static void __cdecl told(void* context, const struct veltrix_clear_result* result) {
    (void)context;
    (void)result;
}
static void __cdecl reserved(void) {}

extern const PkgFormateFn parser_as_cdecl;
const PkgFormateFn parser_as_cdecl = parser;
extern const veltrix_outcome_callback told_as_cdecl;
const veltrix_outcome_callback told_as_cdecl = told;
extern const DevReservedFn reserved_as_cdecl;
const DevReservedFn reserved_as_cdecl = reserved;

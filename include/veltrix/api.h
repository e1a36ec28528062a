/* What the library exports. Everything else in it is hidden.
 *
 * On Windows the functions come from veltrix.dll and are declared
 * __declspec(dllimport), as a program linking its import library
 * (libveltrix.dll.a, or veltrix.lib made from veltrix.def) wants them. A
 * program that links the library's code into itself instead defines
 * VELTRIX_STATIC before including the headers. Linux needs neither.
 *
 * The calling convention is C's (cdecl), on every system, whatever the
 * program's compiler takes by default: on Windows every function and every
 * function type of these headers says __cdecl itself, so a 32-bit program
 * compiled with another default (Visual C++'s /Gz or /Gr, GCC's -mrtd) still
 * calls the library, and is called by it, as the library was built. Such a
 * program declares the functions it hands the library (the outcome callback
 * of veltrix/clear.h, a frame parser) with VELTRIX_CDECL, or __cdecl; its
 * compiler refuses them otherwise. On 64-bit Windows there is only the one
 * convention, and Linux has only C's. */
#ifndef VELTRIX_API_H
#define VELTRIX_API_H

#if defined(_WIN32)
#define VELTRIX_CDECL __cdecl
#else
#define VELTRIX_CDECL
#endif

#if defined(_WIN32)
#if defined(VELTRIX_STATIC)
#define VELTRIX_API VELTRIX_CDECL
#else
#define VELTRIX_API __declspec(dllimport) VELTRIX_CDECL
#endif
#elif defined(__GNUC__)
#define VELTRIX_API __attribute__((visibility("default")))
#else
#define VELTRIX_API
#endif

#endif

/* What the library exports. Everything else in it is hidden.
 *
 * On Windows the functions come from veltrix.dll and are declared
 * __declspec(dllimport), as a program linking its import library
 * (libveltrix.dll.a, or veltrix.lib made from veltrix.def) wants them. A
 * program that links the library's code into itself instead defines
 * VELTRIX_STATIC before including the headers. Linux needs neither. */
#ifndef VELTRIX_API_H
#define VELTRIX_API_H

#if defined(_WIN32)
#if defined(VELTRIX_STATIC)
#define VELTRIX_API
#else
#define VELTRIX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VELTRIX_API __attribute__((visibility("default")))
#else
#define VELTRIX_API
#endif

#endif

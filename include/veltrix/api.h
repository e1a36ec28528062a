/* What the library exports. Everything else in it is hidden. */
#ifndef VELTRIX_API_H
#define VELTRIX_API_H

#if defined(_WIN32) || !defined(__GNUC__)
#define VELTRIX_API
#else
#define VELTRIX_API __attribute__((visibility("default")))
#endif

#endif

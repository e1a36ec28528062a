/* The order in which the Windows application's static objects come to life:
 * the application object first, then the "WaitDev" mutex, then the session
 * slots. GCC's init_priority fixes it across translation units. */
#ifndef VELTRIX_COMMON_STARTUP_ORDER_H
#define VELTRIX_COMMON_STARTUP_ORDER_H

#define VELTRIX_STARTUP_APP 1001
#define VELTRIX_STARTUP_WAITDEV 1002
#define VELTRIX_STARTUP_SESSIONS 1003

#if defined(__GNUC__)
#define VELTRIX_STARTUP_ORDER(n) __attribute__((init_priority(n)))
#else
#define VELTRIX_STARTUP_ORDER(n)
#endif

#endif

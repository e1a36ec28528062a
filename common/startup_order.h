/* The order in which the static objects come to life: the application object
 * first, then the "WaitDev" mutex, then the storage of the port objects (the
 * objects themselves are made at the first call that needs them) and the
 * serial port, then the session slots. At exit they go in the reverse order,
 * so the slots' links are reset, closing their ports, while the ports still
 * exist. GCC's init_priority fixes it across translation units. */
#ifndef VELTRIX_COMMON_STARTUP_ORDER_H
#define VELTRIX_COMMON_STARTUP_ORDER_H

#define VELTRIX_STARTUP_APP 1001
#define VELTRIX_STARTUP_WAITDEV 1002
#define VELTRIX_STARTUP_PORTS 1003
#define VELTRIX_STARTUP_SESSIONS 1004

#if defined(__GNUC__)
#define VELTRIX_STARTUP_ORDER(n) __attribute__((init_priority(n)))
#else
#define VELTRIX_STARTUP_ORDER(n)
#endif

#endif

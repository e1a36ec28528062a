/* The Veltrix SDK for Tavrin USB wireless receivers: everything a program
 * needs, in C99 or C++.
 *
 *   veltrix/device_api.h     find, open, command and close a receiver
 *   veltrix/port_api.h       the port functions beneath it
 *   veltrix/frame_parsers.h  the link-frame parsers
 *   veltrix/dev_record.h     the device options record of the port functions
 *   veltrix/dev_name_entry.h the entries of a device-name list
 *   veltrix/ret_codes.h      the return codes of every layer
 *   veltrix/errors.h         return codes in words, the last failure met (VELTRIX_1.1)
 *   veltrix/version.h        the version, at build time and at run time (VELTRIX_1.1)
 *   veltrix/monitor.h        receivers arriving and leaving (VELTRIX_1.2)
 *   veltrix/diagnostics.h    every HID interface, the trace, unusable settings (VELTRIX_1.3)
 *   veltrix/clear.h          the program's clear and the look without clearing (VELTRIX_1.3)
 *
 * Link with -lveltrix (pkg-config veltrix, or CMake's Veltrix::veltrix); on
 * Windows with veltrix.dll's import library (libveltrix.dll.a, or veltrix.lib
 * made from veltrix.def).
 *
 * What the library reads from outside, afresh at each use unless said:
 *   VELTRIX_SM4_KEY, VELTRIX_SM4_IV  the receivers' SM4 key and IV, 32 hex digits
 *       each, read once before the first protected answer; a malformed value
 *       is replaced by the default and named by veltrix_last_error().
 *   The test configuration, section [comm]: use=1 switches every program
 *       using the library to the serial port port= at baud=. On Windows
 *       (veltrix.dll) it is d:\dunmarcommtest.ini, the port COM<port>; on
 *       Linux the file VELTRIX_TEST_CONFIG names (default
 *       /etc/veltrix/dunmarcommtest.ini), the port the entry COM<port> of the
 *       serial device map VELTRIX_SERIAL_MAP names (default /dev/veltrix: links
 *       to tty devices). Both variables are Linux's alone.
 *   wystFile.ini in the current directory, section [SE_CONFIG]: the receivers'
 *       identifiers (qvsWorkVid, qvsWorkPid, qvsWorkMi) instead of the built-in
 *       table.
 * Every text the library returns (reasons, names, paths) is UTF-8; the paths
 * a program passes in are the system's device paths, as the listing gives
 * them (ASCII). */
#ifndef VELTRIX_VELTRIX_H
#define VELTRIX_VELTRIX_H

#include "veltrix/clear.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/dev_record.h"
#include "veltrix/device_api.h"
#include "veltrix/diagnostics.h"
#include "veltrix/errors.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/monitor.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"
#include "veltrix/version.h"

#endif

/* The Veltrix SDK for Tavrin USB wireless receivers: everything a program
 * needs, in C99 or C++.
 *
 *   veltrix/device_api.h     find, open, command and close a receiver
 *   veltrix/port_api.h       the port functions beneath it
 *   veltrix/frame_parsers.h  the link-frame parsers
 *   veltrix/dev_record.h     the device options record of the port functions
 *   veltrix/dev_name_entry.h the entries of a device-name list
 *   veltrix/ret_codes.h      the return codes of every layer
 *
 * Link with -lveltrix (pkg-config veltrix, or CMake's Veltrix::veltrix). */
#ifndef VELTRIX_VELTRIX_H
#define VELTRIX_VELTRIX_H

#include "veltrix/dev_name_entry.h"
#include "veltrix/dev_record.h"
#include "veltrix/device_api.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"

#endif

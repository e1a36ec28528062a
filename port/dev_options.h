// Filling a session's device operations table from its device options record.
#pragma once

#include "veltrix/dev_record.h"
#include "link/dev_opt.h"

// The library's default record, which the session layer starts every slot's
// record from.
extern const DevRecord DEFAULT_DEV_RECORD;

// Names, default identifiers and port functions by class and kind; 0, or
// RET_SDK_BAD_FUNCTION when the class and kind have no port functions.
uint32_t devOptSetup(devOpt* table, DevRecord* record);
// Installs the port functions, the frame parser and the port handle.
uint32_t devOptPortInit(devOpt* table, DevRecord* record);

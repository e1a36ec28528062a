// The hooks that bracket every device session, keyed by device name. They lock
// nothing: a receiver is not reserved for the process that opened it.
#pragma once

#include <cstdint>

int32_t cosLockByDevName(const char* name);
int32_t cosUnlockByDevName(const char* name);
// 1 when the handle designates a slot (its name is unlocked), else 0.
int32_t cosUnlockByHandle(uint32_t hDev);

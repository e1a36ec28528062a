// The rules of the receiver listing, for those that watch receivers come and
// go rather than list them.
#pragma once

#include <cstdint>

// Whether a listing would give this interface as a receiver's: the 0x254F
// try or a row of the identifier table (loaded afresh from the working
// configuration), with that row's interface filter, and a path short enough
// to be opened. Whether it may be opened now is not asked.
bool listsAsReceiver(const char* path, uint16_t vid, uint16_t pid);

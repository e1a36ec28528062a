// `veltrix status`: what a clear would meet now, for the receiver named with
// --device, or for every listed receiver, without changing any of them.
#pragma once

#include <string>

// Prints one block a receiver (or one JSON document) and returns the status a
// clear would end with: 0 when every receiver looked at would clear, else the
// first refusal's. `onThisMachine`: receivers of this machine's, so a
// receiver this user may not open gets the clear's hint.
int statusCommand(const std::string& device, bool json, bool onThisMachine);

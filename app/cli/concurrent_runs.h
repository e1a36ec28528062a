// Work on many receivers at once: each on a thread of its own, as many at a
// time as the library has sessions.
#pragma once

#include <cstddef>
#include <functional>

// The library's session table holds this many open receivers at once.
constexpr size_t MAX_CONCURRENT_SESSIONS = 16;

// Runs job(0) ... job(count - 1), each on a thread, at most
// MAX_CONCURRENT_SESSIONS at a time (more wait for a turn); returns when all
// have ended.
void runConcurrently(size_t count, const std::function<void(size_t)>& job);

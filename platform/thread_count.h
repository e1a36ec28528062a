// Whether another thread may be running: a lock that only keeps threads
// apart can be left untaken while the process has just the one. The C++
// run-time's shared pointers skip their atomic counts on the same flag.
#pragma once

namespace platform {

// False only while the process has never had a second thread.
bool mayHaveOtherThreads();

}  // namespace platform

#include "platform/thread_count.h"

#include <sys/single_threaded.h>

namespace platform {

// glibc keeps the flag: set while the process has never started a thread.
bool mayHaveOtherThreads() { return __libc_single_threaded == 0; }

}  // namespace platform

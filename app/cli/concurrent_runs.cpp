#include "app/cli/concurrent_runs.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

void runConcurrently(size_t count, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> threads;
    const size_t width = std::min(count, MAX_CONCURRENT_SESSIONS);
    // The calling thread takes its share too. Threads the system refuses (a
    // tasks limit) leave their share to those that started: slower, with the
    // same outcome.
    try {
        threads.reserve(width);
        for (size_t t = 1; t < width; ++t) threads.emplace_back(worker);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    worker();
    for (std::thread& thread : threads) thread.join();
}

#include "app/cli/concurrent_runs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void runConcurrently(size_t count, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> threads;
    const size_t width = std::min(count, MAX_CONCURRENT_SESSIONS);
    // The calling thread takes its share too.
    for (size_t t = 1; t < width; ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& thread : threads) thread.join();
}

// Many receivers' work at once: every job runs exactly once, side by side,
// and never more at a time than the library has sessions.
#include "app/cli/concurrent_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(ConcurrentRuns, EachJobOnceAndAtMostSixteenAtATime) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{40}}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        std::atomic<size_t> running{0};
        std::atomic<size_t> most{0};
        runConcurrently(count, [&](size_t i) {
            const size_t now = ++running;
            size_t seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++runs[i];
            --running;
        });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; }));
        EXPECT_LE(most.load(), MAX_CONCURRENT_SESSIONS);
        // Side by side: with a job's sleep far longer than a thread's start,
        // more than one runs at a time whenever there are several.
        if (count >= 5) {
            EXPECT_GE(most.load(), 2u);
        }
    }
}

}  // namespace

#include "BandWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

TEST(BandWorkers, EveryBandRunsOnceWhateverTheCountOfBandsAndThreads)
{
    for (const int threads : {0, 1, 3}) {
        BandWorkers workers(threads);
        EXPECT_EQ(workers.threads(), threads);
        // Job after job, so that a worker still leaving one meets the next.
        for (int count = 0; count <= 40; ++count) {
            std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
            workers.run(count, [&](int band) { calls[std::size_t(band)]++; });
            for (int band = 0; band < count; ++band)
                ASSERT_EQ(calls[std::size_t(band)].load(), 1)
                    << "band " << band << " of " << count << ", " << threads << " threads";
        }
    }
}

TEST(BandWorkers, BandsRunOnTheWorkersAsWellAsTheCaller)
{
    BandWorkers workers(2);
    std::set<std::thread::id> seen;
    std::mutex mutex;
    // Bands that wait a little, so that no one thread takes them all.
    for (int attempt = 0; attempt < 50 && seen.size() < 2; ++attempt) {
        workers.run(16, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        });
    }
    EXPECT_GE(seen.size(), 2u);
}

TEST(BandWorkers, AFailingBandIsReportedToTheCallerAndTheWorkersCarryOn)
{
    BandWorkers workers(2);
    std::atomic<int> calls = 0;
    EXPECT_THROW(workers.run(8,
                             [&](int band) {
                                 ++calls;
                                 if (band == 5)
                                     throw std::runtime_error("band 5");
                             }),
                 std::runtime_error);
    EXPECT_EQ(calls.load(), 8);

    calls = 0;
    workers.run(8, [&](int) { ++calls; });
    EXPECT_EQ(calls.load(), 8);
}

} // namespace

/*
 * Exercises BandWorkers, which runs a job of numbered bands on its worker threads and on the
 * calling thread. The tests check several things. Every band must run exactly once for 0 to 40
 * bands with 0, 1 or 3 workers. Bands must run on workers as well as the caller. A throwing band
 * must reach the caller while the other bands still run. Refused thread starts must leave fewer
 * workers that still cover every band. Workers must block the common signals.
 */
#include "BandWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

TEST(BandWorkers, EveryBandRunsOnceWhateverTheCountOfBandsAndThreads)
{
    // With 0 threads the caller alone runs every band.
    for (const int threads : {0, 1, 3}) {
        BandWorkers workers(threads);
        EXPECT_EQ(workers.threads(), threads);
        // Job after job, so that a worker still leaving one meets the next.
        for (int count = 0; count <= 40; ++count) {
            // Counters are atomic because bands may run at once on several threads. A count of 0
            // checks that a job with no bands returns.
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
    // All 8 bands were counted, so the throw from band 5 did not stop the rest.
    EXPECT_EQ(calls.load(), 8);

    calls = 0;
    workers.run(8, [&](int) { ++calls; });
    EXPECT_EQ(calls.load(), 8);
}

// A system that gives `allowed` threads and refuses every one after them, as
// a limit on tasks does.
class LimitedThreads
{
public:
    explicit LimitedThreads(int allowed) : m_allowed(allowed) {}

    BandWorkers::ThreadStarter starter()
    {
        // Each call is counted, but once m_allowed threads are started the next one throws EAGAIN.
        // With allowed 1, the first call starts a thread, the second throws, and asked is 2.
        return [this](std::function<void()> work) {
            ++m_asked;
            if (m_started == m_allowed)
                throw std::system_error(EAGAIN, std::generic_category(), "no thread");
            ++m_started;
            return std::thread(std::move(work));
        };
    }
    int asked() const { return m_asked; }

private:
    int m_allowed;
    int m_started = 0;
    int m_asked = 0;
};

TEST(BandWorkers, WhereTheSystemRefusesAThreadThoseStartedDrawEveryBand)
{
    for (const int allowed : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << allowed << " threads allowed");
        LimitedThreads system(allowed);
        BandWorkers workers(6, system.starter());
        EXPECT_EQ(workers.threads(), allowed);
        // asked equals allowed + 1, so BandWorkers stops asking after the first refusal.
        EXPECT_EQ(system.asked(), allowed + 1) << "asked again after a refusal";
        std::set<std::thread::id> seen;
        std::mutex mutex;
        for (int count = 0; count <= 40; ++count) {
            std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
            workers.run(count, [&](int band) {
                calls[std::size_t(band)]++;
                std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
            });
            for (int band = 0; band < count; ++band)
                ASSERT_EQ(calls[std::size_t(band)].load(), 1) << "band " << band << " of " << count;
        }
        // Only the threads actually started plus the caller can have run bands.
        EXPECT_LE(seen.size(), std::size_t(allowed + 1));
    }
}

// The caller takes every signal while it lives, as the program's main thread does.
class EverySignalTaken
{
public:
    // New threads inherit the creating thread's mask, so with nothing blocked here any blocking
    // seen on a worker is the worker's own doing.
    EverySignalTaken()
    {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, &m_previous);
    }
    ~EverySignalTaken() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous;
};

TEST(BandWorkers, WorkersTakeNoSignals)
{
    const EverySignalTaken taken;
    BandWorkers workers(2);
    ASSERT_EQ(workers.threads(), 2);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<sigset_t> masks;
    for (int attempt = 0; attempt < 50 && masks.empty(); ++attempt) {
        workers.run(16, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The caller's bands are skipped, because its mask is the unblocked one set above.
            if (std::this_thread::get_id() == caller)
                return;
            sigset_t mask;
            // SIG_BLOCK with a null set changes nothing and only reads the current mask.
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            std::lock_guard lock(mutex);
            masks.push_back(mask);
        });
    }
    ASSERT_FALSE(masks.empty()) << "no band ran on a worker";
    for (const int signal :
         {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE, SIGALRM, SIGUSR1, SIGWINCH}) {
        // Every listed signal must be blocked in every worker mask sampled.
        EXPECT_TRUE(std::all_of(masks.begin(), masks.end(),
                                [&](const sigset_t &mask) { return sigismember(&mask, signal); }))
            << strsignal(signal) << " reaches a worker";
    }
}

} // namespace

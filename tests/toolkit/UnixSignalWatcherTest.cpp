#include "UnixSignalWatcher.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> outsideWatchers{0};

void countOutsideWatchers(int)
{
    outsideWatchers.fetch_add(1);
}

// Signals raised without a pause on threads of their own, each handled on
// the thread that raised it, while the watchers come and go on another.
class SignalStorm
{
public:
    explicit SignalStorm(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                constexpr std::array endingSignals{SIGTERM, SIGINT, SIGHUP};
                for (std::size_t n = 0; !m_stop.load(); ++n)
                    ::raise(endingSignals[n % endingSignals.size()]);
            });
    }
    ~SignalStorm()
    {
        m_stop.store(true);
        for (auto &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Takes every descriptor number a going watcher frees, at once and again and
// again, and counts the bytes that something else wrote into it.
class DescriptorReuser
{
public:
    DescriptorReuser()
        : m_thread([this] {
              while (!m_stop.load()) {
                  int ends[2];
                  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
                      continue;
                  std::this_thread::yield();
                  char byte;
                  while (::read(ends[0], &byte, 1) == 1)
                      m_strayBytes.fetch_add(1);
                  ::close(ends[0]);
                  ::close(ends[1]);
              }
          })
    {
    }
    ~DescriptorReuser()
    {
        m_stop.store(true);
        m_thread.join();
    }
    int strayBytes() const { return m_strayBytes.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_strayBytes{0};
    std::thread m_thread;
};

TEST(UnixSignalWatcher, SignalsDuringItsTeardownWriteToNoDescriptorItHasGivenUp)
{
    struct sigaction counting = {};
    counting.sa_handler = countOutsideWatchers;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous[3];
    const int endingSignals[3] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i)
        ::sigaction(endingSignals[i], &counting, &previous[i]);

    // A stray write into a pipe whose reader has gone fails, and is not counted.
    std::signal(SIGPIPE, SIG_IGN);
    int strayBytes = 0;
    {
        const DescriptorReuser reuser;
        const SignalStorm storm(3);
        for (int cycle = 0; cycle < 20'000; ++cycle)
            const UnixSignalWatcher watcher;
        strayBytes = reuser.strayBytes();
        // The last watcher gone, each signal does again what it did before.
        const int before = outsideWatchers.load();
        for (int i = 0; i < 3000 && outsideWatchers.load() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(outsideWatchers.load(), before) << "the signals were not given back";
    }
    EXPECT_EQ(strayBytes, 0) << "a handler wrote into a descriptor the watcher had closed";

    for (int i = 0; i < 3; ++i)
        ::sigaction(endingSignals[i], &previous[i], nullptr);
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace

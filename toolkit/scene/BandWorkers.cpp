#include "BandWorkers.h"

#include "system/SystemThreads.h"

#include <algorithm>
#include <utility>

namespace {

// More threads than this gain little on a picture of a few million pixels.
constexpr int MostWorkers = 7;

} // namespace

BandWorkers &BandWorkers::shared()
{
    // Not the machine's cores: a process held to some of them (taskset, a
    // container's cpuset) would only crowd its own.
    static BandWorkers workers(std::min(MostWorkers, usableProcessors() - 1));
    return workers;
}

BandWorkers::BandWorkers(int threads) : BandWorkers(threads, startSignalFreeThread) {}

BandWorkers::BandWorkers(int threads, const ThreadStarter &start)
{
    m_threads.reserve(std::size_t(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) {
        try {
            m_threads.push_back(start([this] { work(); }));
        } catch (const std::exception &) {
            // A limit on tasks (a service's, a container's): the next asked
            // for would be refused as well.
            break;
        }
    }
}

BandWorkers::~BandWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void BandWorkers::run(int count, const std::function<void(int)> &band)
{
    if (m_threads.empty() || count <= 1) {
        for (int i = 0; i < count; ++i)
            band(i);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_band = &band;
        m_count = count;
        m_next = 0;
        m_failure = nullptr;
        ++m_job;
    }
    m_wake.notify_all();
    takeBands(band, count);

    // Every band is taken; wait for those still being drawn, then withdraw
    // the job so that a worker waking late does not touch it.
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_busy == 0; });
    m_band = nullptr;
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void BandWorkers::work()
{
    std::uint64_t done = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || (m_band && m_job != done); });
        if (m_stopping)
            return;
        done = m_job;
        const std::function<void(int)> &band = *m_band;
        const int count = m_count;
        ++m_busy;
        lock.unlock();
        takeBands(band, count);
        lock.lock();
        if (--m_busy == 0)
            m_idle.notify_all();
    }
}

void BandWorkers::takeBands(const std::function<void(int)> &band, int count)
{
    for (int i = m_next.fetch_add(1); i < count; i = m_next.fetch_add(1)) {
        try {
            band(i);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }
}

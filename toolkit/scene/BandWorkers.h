#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that draw the bands of a large picture alongside the thread that
// asks for it. They are made once, on the first picture large enough to share,
// and kept; between pictures they sleep on a condition variable and cost
// nothing. The destructor wakes and joins them.
class BandWorkers
{
public:
    // Starts a thread that runs the given work, or throws where the system
    // gives no thread.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // The program's one set: one worker for each processor the process may
    // run on but the caller's, started on first use.
    static BandWorkers &shared();

    // Starts as many of `threads` workers as the system gives, each with
    // every signal blocked. Where it refuses one, no more are asked for: the
    // workers started (or the caller alone, with none) draw every band.
    explicit BandWorkers(int threads);
    BandWorkers(int threads, const ThreadStarter &start);
    ~BandWorkers();
    BandWorkers(const BandWorkers &) = delete;
    BandWorkers &operator=(const BandWorkers &) = delete;

    int threads() const { return int(m_threads.size()); }

    // Calls band(i) once for each i from 0 to count - 1, on the calling
    // thread and the workers, in no set order, and returns when every call
    // has returned. The first exception a call throws is rethrown here.
    // One caller at a time.
    void run(int count, const std::function<void(int)> &band);

private:
    void work();
    void takeBands(const std::function<void(int)> &band, int count);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // The current job, or none: the workers may take bands of it while set.
    const std::function<void(int)> *m_band = nullptr;
    int m_count = 0;
    std::uint64_t m_job = 0;
    int m_busy = 0; // workers inside the current job
    std::atomic<int> m_next{0};
    std::exception_ptr m_failure;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

#include "system/SystemThreads.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <pthread.h>
#include <sched.h>

namespace {

// Blocks every signal on the calling thread, for a thread started meanwhile
// to inherit, and restores the mask however the start ends.
class AllSignalsBlocked
{
public:
    AllSignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked &) = delete;
    AllSignalsBlocked &operator=(const AllSignalsBlocked &) = delete;

private:
    sigset_t m_previous;
};

// Far more than any machine has: the bound of the search for the affinity's size.
constexpr int MostProcessors = 1 << 20;

} // namespace

std::thread startSignalFreeThread(std::function<void()> work)
{
    const AllSignalsBlocked blocked;
    return std::thread(std::move(work));
}

int usableProcessors()
{
    // The set grows until it holds every processor the kernel knows of.
    for (int processors = CPU_SETSIZE; processors <= MostProcessors; processors *= 2) {
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t *)> set(
            CPU_ALLOC(processors), [](cpu_set_t *s) { CPU_FREE(s); });
        if (!set)
            return 1;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        if (sched_getaffinity(0, size, set.get()) == 0)
            return std::max(1, CPU_COUNT_S(size, set.get()));
        if (errno != EINVAL)
            break;
    }
    // No affinity to be had: the caller's thread alone is sure.
    return 1;
}

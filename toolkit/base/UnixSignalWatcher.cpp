#include "UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// The handler runs on whichever thread the signal finds, while the watcher
// may be going on another: it reads the descriptor to write to, -1 once the
// watcher goes, and counts itself running so that the watcher closes the
// descriptor only when no handler can still be about to write to it.
std::atomic<int> wakeDescriptor{-1};
std::atomic<int> handlersRunning{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void onSignal(int)
{
    const int savedErrno = errno;
    handlersRunning.fetch_add(1);
    if (const int descriptor = wakeDescriptor.load(); descriptor >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(descriptor, &byte, 1);
    }
    handlersRunning.fetch_sub(1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher()
{
    static_assert(std::tuple_size_v<decltype(m_previous)> == handledSignals.size());
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_sockets.data()) != 0)
        return;
    wakeDescriptor.store(m_sockets[0]);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &m_previous[i]);
}

void UnixSignalWatcher::startWatching()
{
    if (m_notifier || m_sockets[1] < 0)
        return;
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    delete m_notifier; // it watches a descriptor about to close
    if (m_sockets[0] < 0)
        return;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &m_previous[i], nullptr);
    // No handler starts writing from here on; one that already read the
    // descriptor is let finish first.
    wakeDescriptor.store(-1);
    while (handlersRunning.load() != 0)
        std::this_thread::yield();
    for (const int descriptor : m_sockets)
        ::close(descriptor);
}

void UnixSignalWatcher::drain()
{
    char bytes[16];
    while (::read(m_sockets[1], bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
}

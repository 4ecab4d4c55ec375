#include "UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::array<int, 2> wakeSockets{-1, -1};
constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};
// What each signal did before the watcher took it, and does again after it.
std::array<struct sigaction, handledSignals.size()> previousActions{};

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeSockets.data()) !=
        0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
}

void UnixSignalWatcher::startWatching()
{
    if (m_notifier || wakeSockets[1] < 0)
        return;
    m_notifier = new QSocketNotifier(wakeSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (wakeSockets[0] >= 0) {
        for (std::size_t i = 0; i < handledSignals.size(); ++i)
            ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    }
    for (int &fd : wakeSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void UnixSignalWatcher::drain()
{
    char bytes[16];
    while (::read(wakeSockets[1], bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
}

#pragma once

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal, delivered by the event
// loop: the handler itself only writes a byte to a socket. The handlers are
// in place from construction on, so a signal that comes while the program
// is still starting is kept until the loop runs. Destroyed, it gives each
// signal back what it did before, and a signal that comes meanwhile, on any
// thread, writes to no descriptor that is closed or is another's by then.
// One watcher at a time.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    UnixSignalWatcher();
    ~UnixSignalWatcher() override;

    // Needs the event loop's dispatcher: call once the application exists.
    void startWatching();

signals:
    void terminationRequested();

private:
    void drain();

    std::array<int, 2> m_sockets{-1, -1}; // the handler writes to the first
    // What each signal did before the watcher took it, and does again after it.
    std::array<struct sigaction, 3> m_previous{};
    QSocketNotifier *m_notifier = nullptr;
};

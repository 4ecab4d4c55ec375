#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal, delivered by the event
// loop: the handler itself only writes a byte to a socket. The handlers are
// in place from construction on, so a signal that comes while the program
// is still starting is kept until the loop runs. Destroyed, it gives each
// signal back what it did before.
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

    QSocketNotifier *m_notifier = nullptr;
};

#pragma once

#include <QApplication>

// The window system's application, with each event dispatched inside a
// guard: an exception raised while handling one event is shown in the error
// box (an EAbort silently) and the loop goes on with the next.
class EventLoopApplication : public QApplication
{
    Q_OBJECT

public:
    EventLoopApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

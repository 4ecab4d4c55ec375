#pragma once

#include <QApplication>

// The window system's application, with each event dispatched inside a last
// guard: an exception that reaches it is handed to the application object,
// which shows it as any other, and the loop goes on with the next event. The
// key events it delivers are noted with their times (HeldBackKeys).
class EventLoopApplication : public QApplication
{
    Q_OBJECT

public:
    EventLoopApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

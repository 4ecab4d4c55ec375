#pragma once

#include <QByteArray>

// Holds back what is said while the window system's connection is opened:
// Qt's messages, and what its libraries write straight to stderr (libwayland
// does). When this goes out of scope, the connection has opened, and all that
// was held goes out as usual. If the window system gives up instead (Qt's
// fatal message), one line on stderr says why, and the process ends with exit
// code 0 at once.
//
// One at a time: it takes Qt's message handler while it lives.
class StartupMessages
{
public:
    explicit StartupMessages(const QByteArray &programName);
    ~StartupMessages();
    StartupMessages(const StartupMessages &) = delete;
    StartupMessages &operator=(const StartupMessages &) = delete;
};

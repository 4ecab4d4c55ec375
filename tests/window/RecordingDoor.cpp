#include "TestFailure.h"
#include "TestLog.h"
#include "mci/MciCommand.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

// The test builds' door: each command is appended as a line to the file named
// by KELSOR_DOOR_LOG, so that tests outside the process follow the clicks
// without a drive. With KELSOR_DOOR_HOLD the call returns only once that file
// exists, as a drive keeps its caller while the tray moves; with
// KELSOR_DOOR_FAILURE it then raises that failure (see raiseTestFailure).
std::uint32_t mciSendStringW(const char16_t *command, char16_t *, std::uint32_t, void *)
{
    appendTestLog("KELSOR_DOOR_LOG", QString::fromUtf16(command));

    // Bounded, so that a test gone wrong cannot keep the program forever.
    const QString hold = qEnvironmentVariable("KELSOR_DOOR_HOLD");
    const QDeadlineTimer deadline(60'000);
    while (!hold.isEmpty() && !QFile::exists(hold) && !deadline.hasExpired())
        QThread::msleep(10);

    raiseTestFailure(qEnvironmentVariable("KELSOR_DOOR_FAILURE"));
    return 0;
}

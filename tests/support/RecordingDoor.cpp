#include "TestFailure.h"
#include "TestLog.h"
#include "ThrowPlan.h"
#include "Unit1.h"
#include "mci/MciCommand.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

// The test build's door: in place of moving a drive, each door command is
// appended as a line to the file named by KELSOR_DOOR_LOG, with the panel's
// height and caption at the moment it is sent (tab-separated), so that tests
// outside the process follow the clicks and what the panel showed meanwhile.
// KELSOR_THROW may make a command throw in place of being sent (ThrowPlan.h).
// With KELSOR_DOOR_HOLD the call returns only once that file exists, as a
// drive keeps its caller while the tray moves; with KELSOR_DOOR_FAILURE it
// then raises that failure (see raiseTestFailure).
std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void *callbackWindow)
{
    // The panel sends its commands with no return buffer and no callback window.
    if (returnString != nullptr || returnLength != 0 || callbackWindow != nullptr)
        return ~0u;
    // A command that fails by throwing was not sent: it is not recorded.
    ThrowPlan::onSend();
    appendTestLog("KELSOR_DOOR_LOG",
                  QStringLiteral("%1\t%2\t%3")
                      .arg(QString::fromUtf16(command),
                           QString::number(Form1 ? double(Form1->Cylinder1->height()) : -1.0),
                           Form1 ? Form1->Label1->text() : QString()));

    // Bounded, so that a test gone wrong cannot keep the program forever.
    const QString hold = qEnvironmentVariable("KELSOR_DOOR_HOLD");
    const QDeadlineTimer deadline(60'000);
    while (!hold.isEmpty() && !QFile::exists(hold) && !deadline.hasExpired())
        QThread::msleep(10);

    raiseTestFailure(qEnvironmentVariable("KELSOR_DOOR_FAILURE"));
    return 0;
}

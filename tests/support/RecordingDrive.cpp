#include "TestLog.h"
#include "mci/DoorBackendChoice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

// The test build's choice of the process's door backend: the half of the
// recording door behind the queue that RecordingDoor.cpp sends to.
namespace {

// Holds each command as a tray keeps its caller
// while it moves, then appends "close" or "open" to the file named by
// KELSOR_DRIVE_LOG. KELSOR_DOOR_HOLD_MS holds each command that long;
// KELSOR_DOOR_HOLD holds it until that file exists.
class RecordingDrive : public mci::DoorBackend
{
public:
    std::uint32_t moveDoor(mci::DoorAction action) override
    {
        QThread::msleep(qEnvironmentVariableIntValue("KELSOR_DOOR_HOLD_MS"));
        // Bounded, so that a test gone wrong cannot keep the program forever.
        const QString release = qEnvironmentVariable("KELSOR_DOOR_HOLD");
        const QDeadlineTimer deadline(120'000);
        while (!release.isEmpty() && !QFile::exists(release) && !deadline.hasExpired())
            QThread::msleep(10);
        appendTestLog("KELSOR_DRIVE_LOG", action == mci::DoorAction::Close
                                              ? QStringLiteral("close")
                                              : QStringLiteral("open"));
        return 0;
    }
};

} // namespace

std::unique_ptr<mci::DoorBackend> mci::makeProcessDoorBackend()
{
    return std::make_unique<RecordingDrive>();
}

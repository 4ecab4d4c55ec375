#include "TestFailure.h"
#include "TestLog.h"
#include "ThrowPlan.h"
#include "Unit1.h"
#include "mci/DoorCommandQueue.h"
#include "mci/MciCommand.h"
#include "mci/ProcessDoorQueue.h"

#include <QString>

// The test build's door, in two halves around the door command layer's own
// queue, so that tests outside the process follow the clicks, what the panel
// showed meanwhile, and what the queue made of them; the other half, the
// drive behind the queue, is RecordingDrive.cpp.
//
// The call: each door command is appended as a line to the file named by
// KELSOR_DOOR_LOG as the panel sends it, with the panel's height and caption
// at that moment (tab-separated), then handed to the queue. KELSOR_THROW may
// make a command throw in place of being sent (ThrowPlan.h); with
// KELSOR_DOOR_FAILURE the call raises that failure once the command is handed
// over (see raiseTestFailure).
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
    const std::uint32_t code = mci::processDoorQueue().send(command, nullptr, 0);
    raiseTestFailure(qEnvironmentVariable("KELSOR_DOOR_FAILURE"));
    return code;
}

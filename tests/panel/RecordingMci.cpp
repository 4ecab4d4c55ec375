#include "RecordingMci.h"

#include "Unit1.h"
#include "mci/MciCommand.h"

std::vector<SentCommand> RecordingMci::sent;
std::uint32_t RecordingMci::answer = 0;

std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void *callbackWindow)
{
    // The panel sends its commands with no return buffer and no callback window.
    if (returnString != nullptr || returnLength != 0 || callbackWindow != nullptr)
        return ~0u;
    RecordingMci::sent.push_back(
        {command, Form1 ? Form1->Cylinder1->height() : -1.0f, Form1 ? Form1->Label1->text() : ""});
    return RecordingMci::answer;
}

// The command-string call of the recording program: instead of moving a
// drive, appends each door command, with the panel's height and caption at
// the moment it is sent, as one line to the file named by KELSOR_COMMAND_LOG.

#include "ThrowPlan.h"
#include "Unit1.h"
#include "mci/MciCommand.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void appendLine(const QByteArray &line)
{
    const char *path = std::getenv("KELSOR_COMMAND_LOG");
    if (path == nullptr)
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per line: a reader polling the file never sees half a line.
    [[maybe_unused]] const auto written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace

std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void *callbackWindow)
{
    // The panel sends its commands with no return buffer and no callback window.
    if (returnString != nullptr || returnLength != 0 || callbackWindow != nullptr)
        return ~0u;
    // A command that fails by throwing was not sent: it is not recorded.
    ThrowPlan::onSend();
    const QString text = QString::fromUtf16(command);
    appendLine(QStringLiteral("%1\t%2\t%3\n")
                   .arg(text)
                   .arg(Form1 ? double(Form1->Cylinder1->height()) : -1.0)
                   .arg(Form1 ? Form1->Label1->text() : QString())
                   .toUtf8());
    return 0;
}

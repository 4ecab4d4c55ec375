#include "TestLog.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

void appendTestLog(const char *variable, const QString &line)
{
    const char *path = std::getenv(variable);
    if (path == nullptr || *path == '\0')
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per line: a reader polling the file never sees half a line.
    const QByteArray bytes = line.toUtf8() + '\n';
    [[maybe_unused]] const auto written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

/*
 * Appends one UTF-8 line to the file an environment variable names; an empty name writes nothing.
 */
#include "TestLog.h"

#include <QFile>
#include <QString>

void appendTestLog(const char *variable, const QString &line)
{
    QFile log(qEnvironmentVariable(variable));
    if (!log.fileName().isEmpty() && log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

/*
 * Maps a failure name to a throw; section(':', 1) keeps everything after the first colon, so
 * "std:a:b" throws the message "a:b".
 */
#include "TestFailure.h"

#include "Exception.h"

#include <QString>
#include <stdexcept>

void raiseTestFailure(const QString &kind)
{
    if (kind.startsWith(QLatin1String("exception:")))
        throw Exception(kind.section(QLatin1Char(':'), 1));
    if (kind.startsWith(QLatin1String("std:")))
        throw std::runtime_error(kind.section(QLatin1Char(':'), 1).toStdString());
    if (kind == QLatin1String("abort"))
        throw EAbort();
    if (kind == QLatin1String("other"))
        throw 42;
}

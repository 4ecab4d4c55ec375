#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The toolkit's failures. Anything raised as an Exception reaches the user in
// the standard error box; an EAbort is dropped silently.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message);
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A silent failure: unwinds like any exception, and shows nothing.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QString()) {}
};

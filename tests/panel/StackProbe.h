#pragma once

#include <QObject>

// Whether a frame of Qt's own libraries is on the calling thread's stack.
bool qtFrameOnStack();

// A component whose properties note, as they are set, whether Qt's code is on
// the stack: a setter that refuses a value throws, which must not unwind
// through Qt's frames.
class TStackProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Number READ number WRITE setNumber)
    Q_PROPERTY(TStackProbe *Partner READ partner WRITE setPartner)

public:
    explicit TStackProbe(QObject *parent) : QObject(parent) {}

    int number() const { return m_number; }
    void setNumber(int number);
    TStackProbe *partner() const { return m_partner; }
    void setPartner(TStackProbe *partner);

    // One entry a setter called: true where Qt's code was on the stack.
    QList<bool> qtFramesSeen;

private:
    int m_number = 0;
    TStackProbe *m_partner = nullptr;
};

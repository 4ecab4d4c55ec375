#include "TestLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// In the test builds every message box is read as soon as it is up, written
// as a line to the file named by KELSOR_BOX_LOG (icon, title and text,
// tab-separated, with \n for line breaks), and closed with its OK button:
// tests outside the process see what the user would have seen.
namespace {

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return QStringLiteral("Critical");
    case QMessageBox::Warning:
        return QStringLiteral("Warning");
    case QMessageBox::Information:
        return QStringLiteral("Information");
    case QMessageBox::Question:
        return QStringLiteral("Question");
    case QMessageBox::NoIcon:
        break;
    }
    return QStringLiteral("NoIcon");
}

QString escaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

void reportAndClose(QMessageBox &box)
{
    const QString line =
        QStringList{iconName(box.icon()), escaped(box.windowTitle()), escaped(box.text())}.join(
            QLatin1Char('\t'));
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->click();
    else
        box.done(0);
    // Written once the box is gone, so that a test acting on the line meets no modal box.
    appendTestLog("KELSOR_BOX_LOG", line);
}

void startReportingBoxes()
{
    if (qEnvironmentVariableIsEmpty("KELSOR_BOX_LOG"))
        return;
    auto *poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            reportAndClose(*box);
    });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startReportingBoxes)

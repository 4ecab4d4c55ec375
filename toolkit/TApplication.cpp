#include "TApplication.h"

#include "Accessibility.h"
#include "EventLoopApplication.h"
#include "GuardedCall.h"
#include "UnixSignalWatcher.h"

#include <QMessageBox>
#include <cstdio>
#include <unistd.h>

TApplication *Application = nullptr;

namespace {

// Messages held back while the display is being opened: on success they go
// out as usual; if the window system gives up, one line says why.
struct StartupMessages
{
    QtMessageHandler previous = nullptr;
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    QList<Held> held;
    QString lastWarning;
};
StartupMessages *startup = nullptr;

void holdStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const QString reason = startup->lastWarning.isEmpty() ? message : startup->lastWarning;
        std::fprintf(stderr, "kelsor: cannot open its window: no display (%s)\n",
                     qPrintable(reason.simplified()));
        std::fflush(stderr);
        ::_exit(0);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg)
        startup->lastWarning = message;
    startup->held.append({type, QByteArray(context.category), message});
}

} // namespace

TApplication::TApplication() : m_endingSignals(std::make_unique<UnixSignalWatcher>())
{
    Application = this;
}

TApplication::~TApplication()
{
    m_forms.clear();
    m_endingSignals.reset();
    m_qt.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    if (m_qt)
        return;
    // The window system sees the program's name and nothing of its command line.
    static int argc = 1;
    static char name[] = "kelsor";
    static char *argv[] = {name, nullptr};

    // Desktops match the window to its installed entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kelsor.kelsor"));

    installAccessibility();

    StartupMessages messages;
    startup = &messages;
    messages.previous = qInstallMessageHandler(holdStartupMessage);
    m_qt = std::make_unique<EventLoopApplication>(argc, argv);
    qInstallMessageHandler(messages.previous);
    startup = nullptr;
    for (const auto &[type, category, text] : messages.held)
        qt_message_output(type, QMessageLogContext(nullptr, 0, nullptr, category.constData()),
                          text);

    // An ending signal closes every window the usual way, error boxes included.
    m_endingSignals->startWatching();
    QObject::connect(m_endingSignals.get(), &UnixSignalWatcher::terminationRequested, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
}

void TApplication::Run()
{
    Initialize();
    for (auto &create : m_formsToCreate)
        m_forms.push_back(create());
    m_formsToCreate.clear();
    TForm *main = MainForm();
    if (!main)
        return;

    // The loop ends with the main form.
    QObject::connect(main, &TForm::closed, m_qt.get(), &QCoreApplication::quit);
    m_qt->setQuitOnLastWindowClosed(false);

    main->show();
    m_qt->exec();
}

void TApplication::ShowException(const Exception &exception)
{
    if (!m_qt) {
        std::fprintf(stderr, "kelsor: %s\n", exception.what());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), exception.Message(),
                    QMessageBox::Ok);
    box.exec();
}

void TApplication::HandleException(std::exception_ptr error)
{
    // From the loop, once the event that raised it is done: no Qt frame of that
    // event is left below the box's own loop.
    if (!QCoreApplication::instance()) {
        showRaised(error);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [error] {
            if (Application)
                Application->showRaised(error);
        },
        Qt::QueuedConnection);
}

void TApplication::showRaised(const std::exception_ptr &error)
{
    const auto show = [this](const Exception &exception) {
        if (OnException)
            OnException(exception);
        else
            ShowException(exception);
    };
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
    } catch (const Exception &failure) {
        show(failure);
    } catch (const std::exception &failure) {
        show(Exception(QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        show(Exception(QString()));
    }
}

void handOverException(std::exception_ptr error) noexcept
{
    if (Application) {
        Application->HandleException(std::move(error));
        return;
    }
    // A toolkit used without its application object: there is no box to show it in.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "kelsor: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "kelsor: an exception of no known class\n");
    }
}

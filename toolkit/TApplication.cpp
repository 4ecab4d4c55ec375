#include "TApplication.h"

#include "Accessibility.h"
#include "EventLoopApplication.h"
#include "GuardedCall.h"
#include "UnixSignalWatcher.h"

#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

TApplication *Application = nullptr;

namespace {

// What the window system's libraries write straight to stderr while the
// display is opened (libwayland does) is held in memory as well; it goes out
// if the display opens.
class HeldStderr
{
public:
    HeldStderr()
    {
        std::fflush(stderr);
        m_held = ::memfd_create("kelsor-startup-stderr", MFD_CLOEXEC);
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_held < 0 || m_saved < 0 || ::dup2(m_held, STDERR_FILENO) < 0)
            closeAll(); // then nothing is held
    }
    ~HeldStderr() { release(true); }
    HeldStderr(const HeldStderr &) = delete;
    HeldStderr &operator=(const HeldStderr &) = delete;

    // Gives stderr back, with what was held written to it first if `replay`.
    void release(bool replay)
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        char buffer[4096];
        ssize_t size = 0;
        if (replay && ::lseek(m_held, 0, SEEK_SET) == 0)
            while ((size = ::read(m_held, buffer, sizeof buffer)) > 0 &&
                   ::write(STDERR_FILENO, buffer, size_t(size)) == size) {
            }
        closeAll();
    }

private:
    void closeAll()
    {
        for (int fd : {m_held, m_saved})
            if (fd >= 0)
                ::close(fd);
        m_held = m_saved = -1;
    }

    int m_held = -1;
    int m_saved = -1;
};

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
    HeldStderr output;
};
StartupMessages *startup = nullptr;

void holdStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        startup->output.release(false);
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

// The program's texts in the user's language, from the translations compiled
// into its resources (":/i18n/<program>_<language>.qm"); with none for the
// language, the texts stay as written, in English.
void installTranslations(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QLocale(), QCoreApplication::applicationName(), QStringLiteral("_"),
                         QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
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
    messages.output.release(true);
    for (const auto &[type, category, text] : messages.held)
        qt_message_output(type, QMessageLogContext(nullptr, 0, nullptr, category.constData()),
                          text);
    installTranslations(*m_qt);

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

void TApplication::CloseForms()
{
    m_forms.clear();
    // Hands the windows' destruction to the window system now: no loop runs
    // any more to do it.
    if (m_qt)
        QCoreApplication::processEvents();
}

bool TApplication::CanTearDown() const
{
    return !m_qt || QGuiApplication::platformName() != QLatin1String("wayland");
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

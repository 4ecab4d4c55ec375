#include "TApplication.h"

#include "Accessibility.h"
#include "EventLoopApplication.h"
#include "ExceptionReporter.h"
#include "StartupMessages.h"
#include "UnixSignalWatcher.h"

#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>

TApplication *Application = nullptr;

namespace {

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
    setExceptionReporter([this](std::exception_ptr error) { HandleException(std::move(error)); });
}

TApplication::~TApplication()
{
    m_forms.clear();
    m_endingSignals.reset();
    m_qt.reset();
    if (Application == this) {
        setExceptionReporter({});
        Application = nullptr;
    }
}

void TApplication::Initialize()
{
    if (m_qt)
        return;
    // The window system sees the program's name and nothing of its command line.
    m_programName = programName();
    m_argv = {m_programName.data(), nullptr};
    m_argc = 1;

    // Desktops match the window to its installed entry by this name.
    if (!DesktopId.isEmpty())
        QGuiApplication::setDesktopFileName(DesktopId);

    installAccessibility();

    {
        const StartupMessages held(m_programName);
        m_qt = std::make_unique<EventLoopApplication>(m_argc, m_argv.data());
    }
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

void TApplication::ReleaseEndingSignals()
{
    m_endingSignals.reset();
}

bool TApplication::CanTearDown() const
{
    return !m_qt || QGuiApplication::platformName() != QLatin1String("wayland");
}

void TApplication::ShowException(const Exception &exception)
{
    if (!m_qt) {
        std::fprintf(stderr, "%s: %s\n", programName().constData(), exception.what());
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

QByteArray TApplication::programName() const
{
    return Title.isEmpty() ? QByteArray(program_invocation_short_name) : Title.toUtf8();
}

#pragma once

#include "Exception.h"
#include "TForm.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class UnixSignalWatcher;

// The application object: brings up the window system, creates the forms,
// runs the event loop, and shows failures in the standard error box.
//
// One lives for the program's life, as the global `Application`; the forms
// it created are freed with it, before the window system goes.
class TApplication
{
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // The program's name, as the window system and the messages on stderr
    // give it; the name it was started by if empty.
    QString Title;
    // The desktop entry the windows belong to (its file name less .desktop),
    // by which desktops match them to it; none if empty.
    QString DesktopId;

    // Connects to the display. Without one, says so in one line on stderr and
    // ends the process with exit code 0.
    void Initialize();

    // Registers a form to be created when the loop starts; the first becomes
    // the main form. `place` receives the instance.
    template <class T> void CreateForm(T *&place)
    {
        m_formsToCreate.push_back([&place] {
            auto form = std::make_unique<T>(nullptr);
            place = form.get();
            return std::unique_ptr<TForm>(std::move(form));
        });
    }

    // Creates and shows the forms, and runs the event loop until the main
    // form is closed (or the process is told to end).
    void Run();

    void ShowException(const Exception &exception);

    // Takes an exception that the program's code raised while the toolkit
    // dispatched an event, and shows it from the event loop once that event
    // is done: an Exception with its message, an EAbort not at all, anything
    // that is no std::exception with an empty message.
    void HandleException(std::exception_ptr error);

    // Called in place of ShowException by HandleException, when set.
    std::function<void(const Exception &)> OnException;

    // Destroys the forms, so that their windows are gone at once, even while
    // the program still has work to finish before it ends.
    void CloseForms();
    // Once the loop has ended: gives SIGTERM, SIGINT and SIGHUP back to what
    // they did before the application took them, so that they no longer
    // close windows and the program's own ending is theirs to cut short.
    void ReleaseEndingSignals();
    // Whether the window system's connection can be closed the normal way.
    // Qt 6.4's Wayland client can deadlock in its own teardown (the event
    // thread waits for a read that the main thread never makes): there the
    // program ends without tearing the connection down.
    bool CanTearDown() const;

    TForm *MainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }

private:
    void showRaised(const std::exception_ptr &error);
    QByteArray programName() const;

    // What QApplication is given as its command line: the name alone. It
    // keeps the pointers, so they live as long as it does.
    QByteArray m_programName;
    std::array<char *, 2> m_argv{};
    int m_argc = 0;

    std::unique_ptr<QApplication> m_qt;
    std::unique_ptr<UnixSignalWatcher> m_endingSignals;
    std::vector<std::function<std::unique_ptr<TForm>()>> m_formsToCreate;
    std::vector<std::unique_ptr<TForm>> m_forms;
};

extern TApplication *Application;

#include "TApplication.h"
#include "Unit1.h"
#include "mci/MciCommand.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Brings up the toolkit, creates the door panel as the main form, and runs
// the event loop until it is closed. The window is gone when this returns.
void runPanel()
{
    TApplication toolkit; // the global Application, until the window is gone
    Application->Title = QStringLiteral("kelsor");
    // Desktops match the window to its installed entry by this name.
    Application->DesktopId = QStringLiteral("io.github.kelsor.kelsor");

    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception &E) {
        Application->ShowException(E);
    } catch (...) {
        // Whatever else escapes is shown as an error with no message.
        try {
            throw Exception(QString());
        } catch (const Exception &E) {
            Application->ShowException(E);
        }
    }
    if (!Application->CanTearDown()) {
        // The window goes now; the last clicks' commands are carried out; and
        // the process ends without the teardown that could hang it.
        Application->CloseForms();
        mciFinishCommands();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

} // namespace

// The entry. Arguments are not read; the exit code is always 0.
int main(int, char **)
{
    // While the event loop runs, the toolkit turns an ending signal into the
    // window's closing. Around it they end nothing: the door commands already
    // clicked are carried out to the end, and the exit code stays 0.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_IGN);

    runPanel();
    // The window has gone; the tray may still be moving for the last clicks.
    mciFinishCommands();
    return 0;
}

#include "TApplication.h"
#include "Unit1.h"
#include "mci/MciCommand.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long the commands already clicked may still take once the window has
// gone. A disk service that takes a call and never answers (sd-bus waits
// 25 s for each), or a drive that never returns, would otherwise keep a
// process with no window alive for minutes: past this, what is left is
// abandoned. One bound on all that is left rather than a shorter timeout
// for each disk service call: it holds whatever stalls, the drive included,
// and leaves the calls of a session as they are. 25 s ends the process
// within 30 s of the ending signal, with room for the window's going.
constexpr auto TimeToFinish = std::chrono::seconds(25);

// Before the toolkit takes the ending signals and once it gives them back:
// the person or the session wants the process gone, and gone it is.
// _exit is safe in a signal handler, on whichever thread it runs.
void endAtOnce(int)
{
    ::_exit(0);
}

void endAtOnceOnEndingSignals()
{
    struct sigaction action = {};
    action.sa_handler = endAtOnce;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// The last clicks' commands, carried out in order until the deadline; past
// it the process ends at once, as the door layer's thread is still in a
// call that ending the usual way would wait for.
void finishCommandsOrEnd(Clock::time_point endBegan)
{
    if (!mciFinishCommandsBy(endBegan + TimeToFinish))
        ::_exit(0);
}

// Brings up the toolkit, creates the door panel as the main form, and runs
// the event loop until it is closed. The window is gone when this returns,
// with the time at which the program began to end.
Clock::time_point runPanel()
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
    // The end has begun (an ending signal closed the window, or the person
    // did): a further ending signal ends the process at once.
    const Clock::time_point endBegan = Clock::now();
    Application->ReleaseEndingSignals();
    if (!Application->CanTearDown()) {
        // The window goes now; the last clicks' commands are carried out; and
        // the process ends without the teardown that could hang it.
        Application->CloseForms();
        finishCommandsOrEnd(endBegan);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return endBegan;
}

} // namespace

// The entry. Arguments are not read; the exit code is always 0.
int main(int, char **)
{
    // While the event loop runs, the toolkit turns an ending signal into the
    // window's closing; before and after it, one ends the process at once.
    endAtOnceOnEndingSignals();

    const Clock::time_point endBegan = runPanel();
    // The window has gone; the tray may still be moving for the last clicks.
    finishCommandsOrEnd(endBegan);
    return 0;
}

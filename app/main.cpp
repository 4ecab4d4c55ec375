#include "TApplication.h"
#include "Unit1.h"

// The entry: brings up the toolkit, creates the door panel as the main form,
// and runs the event loop until it is closed. Arguments are not read; the
// exit code is always 0.
int main(int, char **)
{
    TApplication toolkit; // the global Application, until the end of main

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
    return 0;
}

/*
 * Builds the main form, raising whatever failure an environment variable names.
 */
#include "Unit1.h"

#include "TestFailure.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *Owner) : TForm(Owner, staticMetaObject)
{
    raiseTestFailure(qEnvironmentVariable("KELSOR_STARTUP_FAILURE"));
}

#pragma once

#include "TForm.h"

// Stands in for the door panel in a build of the program's own entry: making
// the main form raises what KELSOR_STARTUP_FAILURE names, as a broken design
// or resource would while the program starts.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *Owner);
};

extern TForm1 *Form1;

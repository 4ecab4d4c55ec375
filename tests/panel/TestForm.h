#pragma once

#include "TForm.h"
#include "ToolkitTypes.h"

// A form with an empty design and one handler, for feeding the loader
// designs of a test's own.
class TTestForm : public TForm
{
    Q_OBJECT

public:
    TTestForm() : TForm(nullptr, staticMetaObject) {}

public slots:
    void Thing1Click(TObject *) {}
};

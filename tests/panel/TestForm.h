#pragma once

#include "Exception.h"
#include "TForm.h"
#include "ToolkitTypes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVector3D>
#include <functional>

// A form with an empty design and handlers of several shapes, for feeding
// the loader designs of a test's own.
class TTestForm : public TForm
{
    Q_OBJECT

public:
    TTestForm() : TForm(nullptr, staticMetaObject) {}

    // What the handlers do when called; nothing unless a test says.
    std::function<void(TObject *)> onClick;
    std::function<void(TObject *, TShiftState, float, float, QVector3D &, QVector3D &)> onMove;

public slots:
    void Thing1Click(TObject *Sender)
    {
        if (onClick)
            onClick(Sender);
    }
    void Thing1MouseMove(TObject *Sender, TShiftState Shift, float X, float Y, QVector3D &RayPos,
                         QVector3D &RayDir)
    {
        if (onMove)
            onMove(Sender, Shift, X, Y, RayPos, RayDir);
    }

    // Handlers that fit no event: each differs from one in a single way.
    void Thing1Number(int) {}
    void Thing1Text(const QString &) {}
    void Thing1Form(TTestForm *) {}
    int Thing1Counted(TObject *) { return 0; }
    void Thing1MoveCopied(TObject *, TShiftState, float, float, QVector3D, QVector3D &) {}
    void Thing1MoveDoubles(TObject *, TShiftState, double, double, QVector3D &, QVector3D &) {}
    void Thing1MoveFlags(TObject *, int, float, float, QVector3D &, QVector3D &) {}
};

// A stored design of the test form with these components below it.
inline QJsonObject testFormDesign(const char *children)
{
    return QJsonDocument::fromJson(QByteArray(R"({"name": "TestForm1", "class": "TTestForm",
                                                  "children": [)") +
                                   children + "]}")
        .object();
}

#include "Unit1.h"

#include "DoorCommands.h"

TForm1 *Form1 = nullptr;

namespace {
// What the program takes the door to be: 0 open (as at start), 255 closed.
// The drive is never asked.
int DoorClosed = 0;
} // namespace

TForm1::TForm1(QWidget *Owner) : TForm(Owner, staticMetaObject) {}

void TForm1::Cylinder1Click(TObject *Sender)
{
    Q_UNUSED(Sender);
    if (DoorClosed == 0) {
        DoorClosed = 0xFF;
        Cylinder1->setHeight(2.0f);
        Label1->setText(QStringLiteral("OPEN"));
        sendDoorCommand(u"Set CDaudio Door Closed");
    } else {
        DoorClosed = 0;
        Cylinder1->setHeight(6.0f);
        Label1->setText(QStringLiteral("CLOSE"));
        sendDoorCommand(u"Set CDaudio Door Open");
    }
}

void TForm1::Cylinder1MouseMove(TObject *Sender, TShiftState Shift, float X, float Y,
                                QVector3D &RayPos, QVector3D &RayDir)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    Q_UNUSED(RayPos);
    Q_UNUSED(RayDir);
    Cylinder1->setCursor(crHandPoint);
}

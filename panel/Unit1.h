#pragma once

#include "TCylinder.h"
#include "TForm.h"
#include "TLabel.h"
#include "TLight.h"
#include "TLightMaterialSource.h"
#include "TViewport3D.h"
#include "ToolkitTypes.h"

// The door panel: a lit cylinder that works as the button of the door
// toggle, its caption, and a line saying what the program does. Everything
// but the two handlers comes from the stored design, Unit1.json.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *Owner);

    TViewport3D *Viewport3D1 = Component<TViewport3D>("Viewport3D1");
    TLightMaterialSource *LightMaterialSource1 =
        Component<TLightMaterialSource>("LightMaterialSource1");
    TCylinder *Cylinder1 = Component<TCylinder>("Cylinder1");
    TLight *Light1 = Component<TLight>("Light1");
    TLabel *Label1 = Component<TLabel>("Label1");
    TLabel *Label2 = Component<TLabel>("Label2");

public slots:
    void Cylinder1Click(TObject *Sender);
    void Cylinder1MouseMove(TObject *Sender, TShiftState Shift, float X, float Y, QVector3D &RayPos,
                            QVector3D &RayDir);
};

extern TForm1 *Form1;

#pragma once

#include <QObject>
#include <QVector3D>
#include <functional>

// The plain types that components, forms and handlers share.

using TObject = QObject;

// Pointer shapes, by their toolkit numbers.
using TCursor = qint16;
constexpr TCursor crDefault = 0;
constexpr TCursor crHandPoint = -21;

namespace Toolkit {
Q_NAMESPACE

// Where a control sits in its parent.
enum TAlign { alNone, alClient };
Q_ENUM_NS(TAlign)

// The keys and buttons held during a pointer event.
enum ShiftFlag {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
};
Q_DECLARE_FLAGS(TShiftState, ShiftFlag)
Q_FLAG_NS(TShiftState)

} // namespace Toolkit

using Toolkit::TAlign;
using Toolkit::TShiftState;
Q_DECLARE_OPERATORS_FOR_FLAGS(Toolkit::TShiftState)

// Events that the stored design binds to a form's handlers.
using TNotifyEvent = std::function<void(TObject *Sender)>;
using TMouseMoveEvent3D = std::function<void(TObject *Sender, TShiftState Shift, float X, float Y,
                                             QVector3D &RayPos, QVector3D &RayDir)>;

#pragma once

#include "SceneCamera.h"
#include "SceneRenderer.h"
#include "ToolkitTypes.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class TControl3D;
class TCylinder;
class TLight;

// A 3D scene in a 2D window: the 3D objects among its children are drawn
// with the built-in camera and the first enabled light; 2D children (labels) lie over them.
// The scene is drawn on the CPU, in device pixels, and only when its numbers or
// the size change: a change to the scene asks for a repaint, which finds out.
class TViewport3D : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Toolkit::TAlign Align READ align WRITE setAlign)
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    Q_INVOKABLE explicit TViewport3D(QObject *parent);

    TAlign align() const { return m_align; }
    void setAlign(TAlign align);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    const SceneCamera &camera() const { return m_camera; }

    // The nearest object that takes pointer input under a point, in logical pixels.
    TControl3D *objectAt(const QPointF &point) const;

    // Every number of the scene as it would be drawn now, in device pixels.
    SceneFrame sceneFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QList<TControl3D *> sceneObjects() const;
    const TLight *activeLight() const;
    void showCursorOf(const TControl3D *object);

    SceneCamera m_camera;
    TAlign m_align = TAlign::alNone;
    QColor m_color = Qt::white;
    QPointer<TControl3D> m_pressed;

    SceneFrame m_drawnFrame; // what m_picture shows
    QImage m_picture;
};

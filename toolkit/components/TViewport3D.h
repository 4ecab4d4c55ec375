#pragma once

#include "SceneCamera.h"
#include "SceneHost.h"
#include "SceneRenderer.h"
#include "ToolkitTypes.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QPolygonF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;
class SceneFocus;
class TControl3D;
class TLight;

// A 3D scene in a 2D window: the 3D objects among its children are drawn
// with the built-in camera and the first enabled light; 2D children (labels) lie over them.
// The scene is drawn on the CPU, in device pixels, straight into the window's
// backing store, and only where it changed: a change to the scene asks for a
// repaint of the rectangle the scene covered or now covers. The frame on
// screen is prepared once, when it changes, and every paint draws from it.
class TViewport3D : public QWidget, public SceneHost
{
    Q_OBJECT
    Q_PROPERTY(Toolkit::TAlign Align READ align WRITE setAlign)
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    explicit TViewport3D(QObject *parent);
    ~TViewport3D() override;

    TAlign align() const { return m_align; }
    void setAlign(TAlign align);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    const SceneCamera &camera() const { return m_camera; }

    // An object's outline on screen, in logical pixels; empty for an object
    // that draws nothing or is hidden.
    QPolygonF silhouetteOf(const TControl3D &object) const;

    // The nearest object that takes pointer input under a point, in logical pixels.
    TControl3D *objectAt(const QPointF &point) const;

    // The one road of a click to an object: pointer, keys and assistive technology alike.
    void clickObject(TControl3D *object);

    // The keyboard focus among the scene's objects.
    SceneFocus &focus() const { return *m_focus; }

    // Every number of the scene as it would be drawn now, in device pixels.
    SceneFrame sceneFrame() const;

    // Something in the scene changed: a new frame, and the pointer's shape
    // checked anew at its place (what lies under it may have changed).
    void sceneChanged() override;

protected:
    void childEvent(QChildEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<TControl3D *> sceneObjects() const;
    const TLight *activeLight() const;
    void paintScene(const QRegion &region);
    void paintFocusOutline(QPainter &painter) const;
    void showCursorOf(const TControl3D *object);
    void pointerAt(const QPointF &point);
    void recheckPointer();

    SceneCamera m_camera;
    TAlign m_align = TAlign::alNone;
    QColor m_color = Qt::white;
    QPointer<TControl3D> m_pressed;
    std::optional<QPointF> m_pointer; // while the pointer is over the viewport
    bool m_recheckPending = false;
    SceneFocus *m_focus = nullptr; // a child

    const PreparedScene &currentScene();

    bool drawInPlace(QPainter &painter, const PreparedScene &scene, const QRegion &region) const;
    void drawThroughImage(QPainter &painter, const PreparedScene &scene,
                          const QRegion &region) const;
    QRect drawnBounds(const PreparedScene &scene) const;
    QRect toLogical(const QRect &devicePixels) const;

    // In device pixels: all of the scene and its focus outline on screen lie
    // in it, the rest is background.
    QRect m_shownBounds;

    // The current frame, prepared; none until it is next needed after a change.
    // The logical size and the pixel ratio it was prepared at: neither tells
    // the widget of its change in every case (a window that moves to a screen
    // of another ratio), so they are compared where the frame is used.
    std::unique_ptr<const PreparedScene> m_scene;
    QSize m_sceneSize;
    qreal m_sceneRatio = 0;
};

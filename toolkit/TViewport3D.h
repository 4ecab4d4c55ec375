#pragma once

#include "SceneCamera.h"
#include "ToolkitTypes.h"

#include <QColor>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPointer>
#include <memory>
#include <optional>

class TControl3D;
class TCylinder;
class TLight;

// A 3D scene in a 2D window: the 3D objects among its children are drawn
// with the built-in camera and the first enabled light; 2D children (labels) lie over them.
// Frames are drawn on demand only: a change to the scene asks for one.
class TViewport3D : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
    Q_PROPERTY(Toolkit::TAlign Align READ align WRITE setAlign)
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    Q_INVOKABLE explicit TViewport3D(QObject *parent);
    ~TViewport3D() override;

    TAlign align() const { return m_align; }
    void setAlign(TAlign align);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    const SceneCamera &camera() const { return m_camera; }

    // The nearest object that takes pointer input under a point, in logical pixels.
    TControl3D *objectAt(const QPointF &point) const;

    // Something in the scene changed: a new frame, and the pointer's shape
    // checked anew at its place (what lies under it may have changed).
    void sceneChanged();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct DrawnMesh;

    QList<TControl3D *> sceneObjects() const;
    const TLight *activeLight() const;
    void drawCylinder(const TCylinder &cylinder);
    void buildShaders();
    void releaseGL();
    void reportGraphicsFailure(const QString &message);
    void showCursorOf(const TControl3D *object);
    void pointerAt(const QPointF &point);
    void recheckPointer();

    SceneCamera m_camera;
    TAlign m_align = TAlign::alNone;
    QColor m_color = Qt::white;
    QPointer<TControl3D> m_pressed;
    bool m_failureReported = false;
    std::optional<QPointF> m_pointer; // while the pointer is over the viewport
    bool m_recheckPending = false;

    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<DrawnMesh> m_mesh;
};

#pragma once

#include "SceneRenderer.h"
#include "ToolkitTypes.h"

#include <QMatrix4x4>
#include <QObject>
#include <QQuaternion>
#include <QString>
#include <QVector3D>
#include <optional>

// An object of a 3D scene: a place, a turn and a size in the scene's units,
// and the pointer events it receives. Any change asks the scene that holds it
// (its parent, when that is a SceneHost) for a new frame.
class TControl3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVector3D Position READ position WRITE setPosition)
    Q_PROPERTY(QVector3D RotationAngle READ rotationAngle WRITE setRotationAngle)
    Q_PROPERTY(QQuaternion Quaternion READ quaternion WRITE setQuaternion)
    Q_PROPERTY(float Width READ width WRITE setWidth)
    Q_PROPERTY(float Height READ height WRITE setHeight)
    Q_PROPERTY(float Depth READ depth WRITE setDepth)
    Q_PROPERTY(bool HitTest READ hitTest WRITE setHitTest)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)
    Q_PROPERTY(qint16 Cursor READ cursor WRITE setCursor)
    Q_PROPERTY(
        QString AccessibleDescription READ accessibleDescription WRITE setAccessibleDescription)
    Q_CLASSINFO("TranslatedProperties", "AccessibleDescription")

public:
    explicit TControl3D(QObject *parent);

    QVector3D position() const { return m_position; }
    void setPosition(const QVector3D &position);
    QVector3D rotationAngle() const { return m_rotationAngle; }
    void setRotationAngle(const QVector3D &degrees);
    QQuaternion quaternion() const { return m_orientation; }
    void setQuaternion(const QQuaternion &orientation);
    float width() const { return m_size.x(); }
    void setWidth(float width);
    float height() const { return m_size.y(); }
    void setHeight(float height);
    float depth() const { return m_size.z(); }
    void setDepth(float depth);
    bool hitTest() const { return m_hitTest; }
    void setHitTest(bool on) { m_hitTest = on; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    TCursor cursor() const { return m_cursor; }
    // crDefault or crHandPoint: any other shape is refused with an Exception.
    void setCursor(TCursor cursor);
    // What the object does, in a line, for assistive technology (its name is its caption's).
    QString accessibleDescription() const { return m_accessibleDescription; }
    void setAccessibleDescription(const QString &text) { m_accessibleDescription = text; }

    // Object space to scene space: scale by the size, turn, then move.
    QMatrix4x4 modelMatrix() const;

    // What the object draws, in object space: its triangles, or none for an
    // object that is never seen (and so never hit, nor clicked).
    virtual const TriangleMesh *mesh() const { return nullptr; }
    // How its triangles are lit.
    virtual SurfaceColours surface() const { return {}; }

    // Where a ray in scene space first meets the object's mesh, as the ray's parameter.
    std::optional<float> rayHit(const QVector3D &origin, const QVector3D &direction) const;

    TNotifyEvent OnClick;
    TMouseMoveEvent3D OnMouseMove;

    // Raise the events. What a handler throws is handed to the application
    // object, to be shown from the event loop: it never leaves these calls.
    void Click();
    void MouseMove(TShiftState shift, float x, float y, QVector3D &rayPos, QVector3D &rayDir);

signals:
    void changed();

private:
    void setSize(const QVector3D &size);

    QVector3D m_position;
    QVector3D m_rotationAngle;
    QQuaternion m_orientation;
    QVector3D m_size{1.0f, 1.0f, 1.0f};
    bool m_hitTest = true;
    bool m_visible = true;
    TCursor m_cursor = crDefault;
    QString m_accessibleDescription;
};

/*
 * Keeps an object's place, turn and size and builds from them the model matrix used for drawing
 * and for ray hits. Each setter that alters what is drawn emits changed, which the constructor has
 * wired to the parent's redraw. Click and MouseMove pass pointer events from the scene on to the
 * user's handlers.
 */
#include "TControl3D.h"

#include "Exception.h"
#include "GuardedCall.h"
#include "SceneHost.h"

#include <QWidget>

TControl3D::TControl3D(QObject *parent) : QObject(parent)
{
    // The scene that holds the object follows it when it changes (and sees
    // it come and go as its child); any other widget repaints.
    if (auto *scene = dynamic_cast<SceneHost *>(parent)) {
        // SceneHost is not a QObject, so the lambda calls it through the cast pointer; with parent
        // as context, the connection ends when the parent does. The wiring is made once, for the
        // parent given here.
        connect(this, &TControl3D::changed, parent, [scene] { scene->sceneChanged(); });
    } else if (auto *widget = qobject_cast<QWidget *>(parent)) {
        connect(this, &TControl3D::changed, widget, qOverload<>(&QWidget::update));
        // A plain widget parent gets no child-removal redraw of its own from this code, so the
        // object's going repaints it too.
        connect(this, &QObject::destroyed, widget, qOverload<>(&QWidget::update));
    }
}

void TControl3D::setPosition(const QVector3D &position)
{
    // An equal value emits nothing, so setting a property twice costs no extra frame.
    if (position == m_position)
        return;
    m_position = position;
    emit changed();
}

void TControl3D::setRotationAngle(const QVector3D &degrees)
{
    m_rotationAngle = degrees;
    // The signal comes from setQuaternion, and only if the orientation really differs.
    setQuaternion(QQuaternion::fromEulerAngles(degrees));
}

void TControl3D::setQuaternion(const QQuaternion &orientation)
{
    if (orientation == m_orientation)
        return;
    // The turn is stored as a unit quaternion so that modelMatrix gets a turn with no scale mixed
    // in.
    m_orientation = orientation.normalized();
    emit changed();
}

void TControl3D::setWidth(float width)
{
    // Each side goes through setSize, so at most one changed per call.
    setSize({width, m_size.y(), m_size.z()});
}

void TControl3D::setHeight(float height)
{
    setSize({m_size.x(), height, m_size.z()});
}

void TControl3D::setDepth(float depth)
{
    setSize({m_size.x(), m_size.y(), depth});
}

void TControl3D::setSize(const QVector3D &size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit changed();
}

void TControl3D::setCursor(TCursor cursor)
{
    // The check runs before storing: a refused shape leaves the old cursor.
    if (cursor != crDefault && cursor != crHandPoint)
        throw Exception(QStringLiteral("Cursor %1 of %2 is not a pointer shape the scene shows "
                                       "(%3 the arrow, %4 the hand)")
                            .arg(cursor)
                            .arg(objectName())
                            .arg(crDefault)
                            .arg(crHandPoint));
    m_cursor = cursor;
}

void TControl3D::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit changed();
}

QMatrix4x4 TControl3D::modelMatrix() const
{
    QMatrix4x4 model;
    // QMatrix4x4 multiplies on the right, so a point is scaled, then turned, then moved: with size
    // (2,1,1), position (5,0,0) and no turn, local (1,0,0) becomes (2,0,0), then (7,0,0).
    model.translate(m_position);
    model.rotate(m_orientation);
    model.scale(m_size);
    return model;
}

std::optional<float> TControl3D::rayHit(const QVector3D &origin, const QVector3D &direction) const
{
    const TriangleMesh *shape = mesh();
    if (!shape)
        return std::nullopt;
    // In object space the mesh is as built. The direction is mapped without
    // normalising, so the hit's parameter holds for the scene's ray too.
    const QMatrix4x4 toObject = modelMatrix().inverted();
    return shape->intersect(toObject.map(origin), toObject.mapVector(direction));
}

void TControl3D::Click()
{
    if (OnClick)
        callGuarded([this] { OnClick(this); });
}

void TControl3D::MouseMove(TShiftState shift, float x, float y, QVector3D &rayPos,
                           QVector3D &rayDir)
{
    // The handler gets the caller's own ray vectors by reference, so the caller sees whatever it
    // writes to them.
    if (OnMouseMove)
        callGuarded([&] { OnMouseMove(this, shift, x, y, rayPos, rayDir); });
}

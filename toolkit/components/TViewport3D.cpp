#include "TViewport3D.h"

#include "ColourVector.h"
#include "FocusOutline.h"
#include "GuardedCall.h"
#include "SceneFocus.h"
#include "Silhouette.h"
#include "TLight.h"
#include "WidgetParent.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace {

Qt::CursorShape cursorShape(TCursor cursor)
{
    return cursor == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

TShiftState shiftState(const QMouseEvent &event)
{
    TShiftState state;
    state.setFlag(Toolkit::ssShift, event.modifiers() & Qt::ShiftModifier);
    state.setFlag(Toolkit::ssAlt, event.modifiers() & Qt::AltModifier);
    state.setFlag(Toolkit::ssCtrl, event.modifiers() & Qt::ControlModifier);
    state.setFlag(Toolkit::ssLeft, event.buttons() & Qt::LeftButton);
    state.setFlag(Toolkit::ssRight, event.buttons() & Qt::RightButton);
    state.setFlag(Toolkit::ssMiddle, event.buttons() & Qt::MiddleButton);
    return state;
}

} // namespace

TViewport3D::TViewport3D(QObject *parent) : QWidget(widgetParent(parent, "TViewport3D"))
{
    // Made once every member is: the child's coming is news to the viewport.
    m_focus = new SceneFocus(*this);
    setFocusPolicy(Qt::StrongFocus);
    // The picture covers every pixel: nothing needs to be cleared under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    connect(m_focus, &SceneFocus::clickRequested, this, &TViewport3D::clickObject);
}

TViewport3D::~TViewport3D()
{
    // QWidget's destructor deletes the scene's objects once this part of the
    // viewport is gone: their going must not call back into it.
    for (TControl3D *object : sceneObjects())
        disconnect(object, nullptr, this, nullptr);
}

void TViewport3D::setAlign(TAlign align)
{
    m_align = align;
    if (align == TAlign::alClient && parentWidget())
        setGeometry(parentWidget()->rect());
}

void TViewport3D::setColor(const QColor &color)
{
    m_color = color;
    m_scene.reset();
    update();
}

void TViewport3D::childEvent(QChildEvent *event)
{
    // An object that joins or leaves the scene changes the frame, with no
    // change of its own. What joins is not yet made, nor what leaves quite
    // gone: the new frame is made when it is drawn.
    if (event->added() || event->removed()) {
        m_scene.reset();
        update();
    }
    QWidget::childEvent(event);
}

const PreparedScene &TViewport3D::currentScene()
{
    const qreal ratio = devicePixelRatio();
    if (!m_scene || m_sceneSize != size() || m_sceneRatio != ratio) {
        // Nothing stale is kept when the new frame cannot be made.
        m_scene.reset();
        m_scene = std::make_unique<const PreparedScene>(sceneFrame());
        m_sceneSize = size();
        m_sceneRatio = ratio;
    }
    return *m_scene;
}

SceneFrame TViewport3D::sceneFrame() const
{
    SceneFrame frame;
    const qreal ratio = devicePixelRatio();
    frame.pixels = (QSizeF(size()) * ratio).toSize();
    frame.background = m_color.rgb();
    // The projection follows the logical size, as hit testing does.
    frame.viewProjection = m_camera.viewProjection(size());
    frame.eye = m_camera.position();
    if (const TLight *light = activeLight()) {
        frame.lightDirection = light->direction();
        frame.lightColour = colourVector(light->color());
    }
    for (TControl3D *object : sceneObjects()) {
        if (const TriangleMesh *mesh = object->mesh(); mesh && object->isVisible())
            frame.meshes.push_back({mesh->vertices(), object->modelMatrix(), object->surface()});
    }
    return frame;
}

QPolygonF TViewport3D::silhouetteOf(const TControl3D &object) const
{
    const TriangleMesh *mesh = object.mesh();
    if (!mesh || !object.isVisible())
        return {};
    return silhouette(mesh->vertices(), object.modelMatrix(), m_camera, size());
}

void TViewport3D::paintEvent(QPaintEvent *event)
{
    // What the scene throws as it is drawn (an object's mesh, memory for a
    // large picture) is shown from the loop, as a handler's is, and the
    // region is left plain background; the next change draws all of it anew.
    bool painted = false;
    callGuarded([&] {
        paintScene(event->region());
        painted = true;
    });
    if (painted)
        return;
    m_shownBounds = QRect();
    callGuarded([&] { QPainter(this).fillRect(event->rect(), m_color); });
}

void TViewport3D::paintScene(const QRegion &region)
{
    const PreparedScene &scene = currentScene();
    QPainter painter(this);
    if (!drawInPlace(painter, scene, region))
        drawThroughImage(painter, scene, region);
    const QRect bounds = drawnBounds(scene);
    const bool whole = (QRegion(rect()) - region).isEmpty();
    m_shownBounds = whole ? bounds : m_shownBounds | bounds;
    if (m_focus->showsFocus())
        paintFocusOutline(painter);
}

// What a paint of the frame draws over the background, in device pixels: the
// scene, and the focus outline around its object while it shows.
QRect TViewport3D::drawnBounds(const PreparedScene &scene) const
{
    QRect bounds = scene.bounds();
    const TControl3D *object = m_focus->showsFocus() ? m_focus->focusedObject() : nullptr;
    if (object) {
        const qreal ratio = devicePixelRatio();
        const QRectF outline = focusOutlineBounds(silhouetteOf(*object));
        bounds |= QRectF(outline.topLeft() * ratio, outline.size() * ratio).toAlignedRect();
    }
    return bounds;
}

void TViewport3D::paintFocusOutline(QPainter &painter) const
{
    if (const TControl3D *object = m_focus->focusedObject())
        drawFocusOutline(painter, silhouetteOf(*object), palette().color(QPalette::Highlight));
}

// Where the painter paints 32-bit RGB pixels in memory at the device pixel
// ratio (a raster window's backing store, a grab), the scene is drawn straight
// into them, region by region: no image in between, no copy.
bool TViewport3D::drawInPlace(QPainter &painter, const PreparedScene &scene,
                              const QRegion &region) const
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || engine->type() != QPaintEngine::Raster || device->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    // Whole device pixels to a logical one, and the widget at a whole pixel.
    const QTransform toDevice = painter.deviceTransform();
    const qreal ratio = devicePixelRatio();
    if (toDevice.type() > QTransform::TxScale || ratio != std::floor(ratio) ||
        toDevice.m11() != ratio || toDevice.m22() != ratio ||
        toDevice.dx() != std::floor(toDevice.dx()) || toDevice.dy() != std::floor(toDevice.dy()))
        return false;

    const QPoint origin(int(toDevice.dx()), int(toDevice.dy()));
    const QRect onImage = QRect(origin, scene.pixels()) & image->rect();
    // The pixels the painter itself writes: constBits() never detaches them.
    auto *pixels = reinterpret_cast<QRgb *>(const_cast<uchar *>(image->constBits()));
    const qsizetype pixelsPerLine = image->bytesPerLine() / qsizetype(sizeof(QRgb));
    for (const QRect &rect : toDevice.map(region)) {
        const QRect area = rect & onImage;
        if (!area.isEmpty())
            scene.draw(area.translated(-origin), pixels + area.top() * pixelsPerLine + area.left(),
                       pixelsPerLine);
    }
    return true;
}

// Any other painter: the region's part of the scene as an image.
void TViewport3D::drawThroughImage(QPainter &painter, const PreparedScene &scene,
                                   const QRegion &region) const
{
    const qreal ratio = devicePixelRatio();
    const QRectF logical = region.boundingRect();
    const QRect area = QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() &
                       QRect(QPoint(0, 0), scene.pixels());
    if (area.isEmpty())
        return;
    QImage image(area.size(), QImage::Format_RGB32);
    scene.draw(area, reinterpret_cast<QRgb *>(image.bits()),
               image.bytesPerLine() / qsizetype(sizeof(QRgb)));
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(area.topLeft()) / ratio, image);
}

QRect TViewport3D::toLogical(const QRect &devicePixels) const
{
    const qreal ratio = devicePixelRatio();
    return QRectF(QPointF(devicePixels.topLeft()) / ratio, QSizeF(devicePixels.size()) / ratio)
        .toAlignedRect();
}

QList<TControl3D *> TViewport3D::sceneObjects() const
{
    return findChildren<TControl3D *>(QString(), Qt::FindDirectChildrenOnly);
}

const TLight *TViewport3D::activeLight() const
{
    for (TControl3D *object : sceneObjects()) {
        auto *light = qobject_cast<TLight *>(object);
        if (light && light->isEnabled())
            return light;
    }
    return nullptr;
}

TControl3D *TViewport3D::objectAt(const QPointF &point) const
{
    const Ray ray = m_camera.rayThrough(point, size());
    TControl3D *nearest = nullptr;
    float nearestT = 0.0f;
    for (TControl3D *object : sceneObjects()) {
        if (!object->isVisible() || !object->hitTest())
            continue;
        const auto t = object->rayHit(ray.origin, ray.direction);
        if (t && (!nearest || *t < nearestT)) {
            nearest = object;
            nearestT = *t;
        }
    }
    return nearest;
}

void TViewport3D::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = objectAt(event->position());
}

void TViewport3D::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    TControl3D *pressed = m_pressed;
    m_pressed = nullptr;
    if (pressed && objectAt(event->position()) == pressed)
        clickObject(pressed);
}

void TViewport3D::clickObject(TControl3D *object)
{
    object->Click();
}

void TViewport3D::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double click is a double click, not a click:
    // the release that follows it must not click again.
    m_pressed = nullptr;
}

void TViewport3D::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position();
    TControl3D *object = objectAt(event->position());
    if (object) {
        Ray ray = m_camera.rayThrough(event->position(), size());
        object->MouseMove(shiftState(*event), float(event->position().x()),
                          float(event->position().y()), ray.origin, ray.direction);
    }
    showCursorOf(object);
}

void TViewport3D::showCursorOf(const TControl3D *object)
{
    const Qt::CursorShape shape = cursorShape(object ? object->cursor() : crDefault);
    if (cursor().shape() != shape)
        setCursor(shape);
}

// The pointer's shape follows the scene as well as the motion: it is checked
// anew where the pointer rests when it comes in and when the scene changes.
void TViewport3D::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    pointerAt(event->position());
}

void TViewport3D::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_pointer.reset();
}

void TViewport3D::pointerAt(const QPointF &point)
{
    m_pointer = point;
    recheckPointer();
}

void TViewport3D::sceneChanged()
{
    // Outside the scene's old and new rectangles, both pictures are background.
    // Before the first frame on screen (while the design loads), all of it.
    m_scene.reset();
    if (m_shownBounds.isNull() || !isVisible())
        update();
    else
        update(toLogical(m_shownBounds | drawnBounds(currentScene())));
    // Once the change is complete: a click changes several things in a row.
    if (!m_pointer || m_recheckPending)
        return;
    m_recheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_recheckPending = false;
        recheckPointer();
    });
}

void TViewport3D::recheckPointer()
{
    if (m_pointer)
        showCursorOf(objectAt(*m_pointer));
}

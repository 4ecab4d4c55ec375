/*
 * An OpenGL widget that draws its direct TCylinder children, lit by the first enabled TLight
 * child, and turns mouse input into clicks and moves on the 3D object under the pointer. GL
 * resources, the shader program and one vertex buffer per cylinder, are made in initializeGL and
 * buildShaders. Each buffer is refilled when its cylinder's mesh generation changes, and all are
 * freed by releaseGL, both when the context goes away and in the destructor. Picking casts the
 * camera's ray through the pointer and takes the nearest hit among visible, hit-testable children.
 * GL failures are reported once, from a later event.
 */
#include "TViewport3D.h"

#include "Exception.h"
#include "SceneFocus.h"
#include "TCylinder.h"
#include "TLight.h"
#include "WidgetParent.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTimer>
#include <map>

// GPU copies keyed by the cylinder's address. A new entry's generation of -1 differs from a
// cylinder's starting 0, so the first draw uploads it; entries stay until releaseGL clears them
// all.
struct TViewport3D::DrawnMesh
{
    struct Buffer
    {
        QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
        int generation = -1;
        int count = 0;
    };
    std::map<const TCylinder *, Buffer> buffers;
};

namespace {

QVector3D rgb(const QColor &color)
{
    return {float(color.redF()), float(color.greenF()), float(color.blueF())};
}

Qt::CursorShape cursorShape(TCursor cursor)
{
    // Only crHandPoint has its own shape; every other cursor shows the arrow.
    return cursor == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

TShiftState shiftState(const QMouseEvent &event)
{
    // buttons() holds every button that is down, not only the one that caused the event.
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

TViewport3D::TViewport3D(QObject *parent)
    : QOpenGLWidget(widgetParent(parent, "TViewport3D")), m_focus(new SceneFocus(*this)),
      m_mesh(std::make_unique<DrawnMesh>())
{
    // StrongFocus lets both Tab and a click give the widget the keyboard focus.
    setFocusPolicy(Qt::StrongFocus);
    QSurfaceFormat surface = format();
    // Four samples smooth the edges. The format has to be set before the widget is first shown,
    // when its context is made.
    surface.setSamples(4);
    surface.setDepthBufferSize(24);
    setFormat(surface);
    // Moves arrive without a pressed button too, so hover cursors and OnMouseMove work.
    setMouseTracking(true);
}

TViewport3D::~TViewport3D()
{
    // The base class destroys the context once this part of the object is
    // gone: the context's last signal must not call releaseGL then.
    if (QOpenGLContext *gl = context())
        disconnect(gl, &QOpenGLContext::aboutToBeDestroyed, this, &TViewport3D::releaseGL);
    // Only a valid widget ever made GL resources, and the context has to be current for the
    // buffers to be destroyed in it.
    if (isValid()) {
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

void TViewport3D::setAlign(TAlign align)
{
    m_align = align;
    // alClient sizes it once to the parent's current rect; nothing here follows later resizes of
    // the parent.
    if (align == TAlign::alClient && parentWidget())
        setGeometry(parentWidget()->rect());
}

void TViewport3D::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TViewport3D::paintEvent(QPaintEvent *event)
{
    QOpenGLWidget::paintEvent(event);
    // Without a context the base class draws nothing and says nothing more.
    if (!isValid() && !size().isEmpty())
        reportGraphicsFailure(tr("OpenGL is not available: the window cannot be drawn."));
}

void TViewport3D::reportGraphicsFailure(const QString &message)
{
    // Raised from an event of its own: unwinding through a paint would leave
    // the window system's paint state behind.
    if (m_failureReported)
        return;
    // Set before the timer, so any later failure posts no second exception.
    m_failureReported = true;
    // The throw happens in a timer event, where EventLoopApplication::notify catches it and shows
    // the error box.
    QTimer::singleShot(0, this, [message] { throw EGraphicsError(message); });
}

void TViewport3D::initializeGL()
{
    initializeOpenGLFunctions();
    // initializeGL runs again for a new context; UniqueConnection keeps a context from being
    // connected twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TViewport3D::releaseGL,
            Qt::UniqueConnection);
    buildShaders();
}

void TViewport3D::buildShaders()
{
    // Cacheable: once Qt has the linked program in its cache, a start skips
    // the GLSL compiler, its time and the heap it leaves behind (MiBs).
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // Attribute locations 0 and 1 are bound before the link and match those used in drawCylinder;
    // the comma operator makes the link's result the test.
    if (!program->addCacheableShaderFromSourceFile(QOpenGLShader::Vertex,
                                                   ":/toolkit/shaders/lit.vert") ||
        !program->addCacheableShaderFromSourceFile(QOpenGLShader::Fragment,
                                                   ":/toolkit/shaders/lit.frag") ||
        !(program->bindAttributeLocation("vertexPosition", 0),
          program->bindAttributeLocation("vertexNormal", 1), program->link())) {
        // On failure m_program stays empty, and paintGL only clears the background.
        reportGraphicsFailure(tr("OpenGL cannot draw the scene:\n%1").arg(program->log()));
        return;
    }
    m_program = std::move(program);
}

void TViewport3D::releaseGL()
{
    for (auto &[cylinder, buffer] : m_mesh->buffers)
        buffer.vertices.destroy();
    // After this, the next draw uploads every mesh again.
    m_mesh->buffers.clear();
    m_program.reset();
}

void TViewport3D::resizeGL(int, int)
{
    // The projection follows size() at each frame and each pointer event alike,
    // so there is nothing to keep here.
}

void TViewport3D::paintGL()
{
    glClearColor(float(m_color.redF()), float(m_color.greenF()), float(m_color.blueF()),
                 float(m_color.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a program the frame shows only the background colour.
    if (!m_program)
        return;
    glEnable(GL_DEPTH_TEST);

    const QMatrix4x4 viewProjection = m_camera.viewProjection(size());
    m_program->bind();
    m_program->setUniformValue("viewProjectionMatrix", viewProjection);
    m_program->setUniformValue("eyePosition", m_camera.position());
    const TLight *light = activeLight();
    // With no enabled light, the colour is zero and the direction a placeholder +Z.
    m_program->setUniformValue("lightDirection", light ? light->direction() : QVector3D(0, 0, 1));
    m_program->setUniformValue("lightColor", light ? rgb(light->color()) : QVector3D());

    for (TControl3D *object : sceneObjects()) {
        // Only visible cylinders are drawn; other kinds of TControl3D are skipped.
        if (auto *cylinder = qobject_cast<TCylinder *>(object); cylinder && cylinder->isVisible())
            drawCylinder(*cylinder);
    }
    m_program->release();

    // The focus frame is painted with QPainter after the program is released, over the 3D scene.
    if (m_focus->showsFocus()) {
        QPainter painter(this);
        m_focus->paintFocus(painter);
    }
}

void TViewport3D::drawCylinder(const TCylinder &cylinder)
{
    // operator[] makes the entry on a cylinder's first draw.
    DrawnMesh::Buffer &buffer = m_mesh->buffers[&cylinder];
    // Uploads only when the mesh was rebuilt, for example when the generation moves from 0 to 1;
    // otherwise the old buffer is reused.
    if (buffer.generation != cylinder.meshGeneration()) {
        const auto &vertices = cylinder.mesh().vertices();
        if (!buffer.vertices.isCreated())
            buffer.vertices.create();
        buffer.vertices.bind();
        // allocate takes bytes: 36 vertices of 24 bytes each are 864.
        buffer.vertices.allocate(vertices.data(), int(vertices.size() * sizeof(MeshVertex)));
        buffer.generation = cylinder.meshGeneration();
        buffer.count = int(vertices.size());
    } else {
        buffer.vertices.bind();
    }

    const QMatrix4x4 model = cylinder.modelMatrix();
    m_program->setUniformValue("modelMatrix", model);
    m_program->setUniformValue("normalMatrix", model.normalMatrix());
    // Without a material, the material uniforms keep whatever the previously drawn cylinder set.
    if (const TLightMaterialSource *material = cylinder.materialSource()) {
        m_program->setUniformValue("materialAmbient", rgb(material->ambient()));
        m_program->setUniformValue("materialDiffuse", rgb(material->diffuse()));
        m_program->setUniformValue("materialSpecular", rgb(material->specular()));
        m_program->setUniformValue("materialEmissive", rgb(material->emissive()));
        m_program->setUniformValue("materialShininess", float(material->shininess()));
    }

    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    // The stride is the whole vertex, and the offsets pick the position and the normal within it.
    m_program->setAttributeBuffer(0, GL_FLOAT, offsetof(MeshVertex, position), 3,
                                  sizeof(MeshVertex));
    m_program->setAttributeBuffer(1, GL_FLOAT, offsetof(MeshVertex, normal), 3, sizeof(MeshVertex));
    // count is in vertices, three per triangle.
    glDrawArrays(GL_TRIANGLES, 0, buffer.count);
    m_program->disableAttributeArray(0);
    m_program->disableAttributeArray(1);
    buffer.vertices.release();
}

QList<TControl3D *> TViewport3D::sceneObjects() const
{
    // Only direct children count: a 3D object nested deeper is not drawn, lit or hit.
    return findChildren<TControl3D *>(QString(), Qt::FindDirectChildrenOnly);
}

const TLight *TViewport3D::activeLight() const
{
    // The first enabled light in child order wins; any others are ignored.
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
        // Smaller t is nearer the camera along the one ray; on a tie the earlier child keeps the
        // hit.
        if (t && (!nearest || *t < nearestT)) {
            nearest = object;
            nearestT = *t;
        }
    }
    return nearest;
}

void TViewport3D::mousePressEvent(QMouseEvent *event)
{
    // Remembers the object under a left press, or null over empty space.
    if (event->button() == Qt::LeftButton)
        m_pressed = objectAt(event->position());
}

void TViewport3D::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    TControl3D *pressed = m_pressed;
    m_pressed = nullptr;
    // A click needs the press and the release on the same object, so dragging off the object
    // cancels it.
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
    // Only an object under the pointer gets MouseMove; over empty space nothing is sent, but the
    // cursor is still reset.
    TControl3D *object = objectAt(event->position());
    if (object) {
        // The handler receives these ray vectors as modifiable references, but nothing reads them
        // after the call.
        Ray ray = m_camera.rayThrough(event->position(), size());
        object->MouseMove(shiftState(*event), float(event->position().x()),
                          float(event->position().y()), ray.origin, ray.direction);
    }
    showCursorOf(object);
}

void TViewport3D::showCursorOf(const TControl3D *object)
{
    const Qt::CursorShape shape = cursorShape(object ? object->cursor() : crDefault);
    // The cursor is set only when its shape changes, not on every move.
    if (cursor().shape() != shape)
        setCursor(shape);
}

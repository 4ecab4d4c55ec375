/*
 * Draws a SceneFrame with OpenGL into an offscreen 4x multisampled framebuffer with depth, then
 * resolves it and returns an RGB32 image. The constructor creates the offscreen surface and
 * context and records the renderer and version strings, throwing if no current context can be had.
 * Each render call makes the context current again and builds a fresh shader program from Qt
 * resources along with fresh framebuffers. Each mesh is then uploaded into a temporary vertex
 * buffer and drawn with its own uniforms. The resolved image is then read back.
 */
#include "ReferenceRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <stdexcept>

namespace {

QVector3D channels(QRgb colour)
{
    // Maps 0..255 onto 0..1, so 255 becomes 1.0 and 128 about 0.502; alpha is dropped.
    return {qRed(colour) / 255.0f, qGreen(colour) / 255.0f, qBlue(colour) / 255.0f};
}

} // namespace

ReferenceRenderer::ReferenceRenderer()
    : m_surface(std::make_unique<QOffscreenSurface>()),
      m_context(std::make_unique<QOpenGLContext>())
{
    // The surface must exist before the context can be made current on it.
    m_surface->create();
    if (!m_context->create() || !m_context->makeCurrent(m_surface.get()))
        throw std::runtime_error("no OpenGL context for the reference renderer");
    // glGetString needs a current context, hence this comes after makeCurrent.
    QOpenGLFunctions *gl = m_context->functions();
    m_description = QStringLiteral("%1, %2").arg(
        QString::fromLatin1(reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER))),
        QString::fromLatin1(reinterpret_cast<const char *>(gl->glGetString(GL_VERSION))));
}

ReferenceRenderer::~ReferenceRenderer()
{
    m_context->doneCurrent();
}

QImage ReferenceRenderer::render(const SceneFrame &frame)
{
    // Made current again so that render works whatever context the caller has made current since
    // construction.
    if (!m_context->makeCurrent(m_surface.get()))
        throw std::runtime_error("the reference renderer lost its context");
    QOpenGLFunctions *gl = m_context->functions();

    QOpenGLShaderProgram program;
    // Attribute locations take effect at link, so the comma expression binds both locations first
    // and only link's result is tested; any failing step throws with the program's log.
    if (!program.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/judge/lit.vert") ||
        !program.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/judge/lit.frag") ||
        !(program.bindAttributeLocation("vertexPosition", 0),
          program.bindAttributeLocation("vertexNormal", 1), program.link()))
        throw std::runtime_error(program.log().toStdString());

    QOpenGLFramebufferObjectFormat multisampled;
    multisampled.setSamples(4);
    multisampled.setAttachment(QOpenGLFramebufferObject::Depth);
    QOpenGLFramebufferObject target(frame.pixels, multisampled);
    QOpenGLFramebufferObject resolved(frame.pixels);
    // The driver may give a different sample count than asked, and only exactly 4 is accepted.
    if (!target.isValid() || !resolved.isValid() || target.format().samples() != 4)
        throw std::runtime_error("no 4x multisampled framebuffer for the reference renderer");

    target.bind();
    gl->glViewport(0, 0, frame.pixels.width(), frame.pixels.height());
    const QVector3D background = channels(frame.background);
    // Alpha is 1 so that the cleared background is opaque.
    gl->glClearColor(background.x(), background.y(), background.z(), 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth testing lets nearer faces cover farther ones whatever the draw order; it is disabled
    // again after the meshes.
    gl->glEnable(GL_DEPTH_TEST);

    program.bind();
    program.setUniformValue("viewProjectionMatrix", frame.viewProjection);
    program.setUniformValue("eyePosition", frame.eye);
    program.setUniformValue("lightDirection", frame.lightDirection);
    program.setUniformValue("lightColor", frame.lightColour);
    // Each mesh gets its own buffer, which is created, filled, drawn and destroyed within this
    // iteration.
    for (const SceneMesh &mesh : frame.meshes) {
        QOpenGLBuffer vertices(QOpenGLBuffer::VertexBuffer);
        vertices.create();
        vertices.bind();
        vertices.allocate(mesh.vertices.data(), int(mesh.vertices.size() * sizeof(MeshVertex)));

        program.setUniformValue("modelMatrix", mesh.model);
        // normalMatrix is the inverse transpose of the model's upper 3x3 part, which keeps normals
        // perpendicular to surfaces under unequal scaling.
        program.setUniformValue("normalMatrix", mesh.model.normalMatrix());
        program.setUniformValue("materialAmbient", mesh.surface.ambient);
        program.setUniformValue("materialDiffuse", mesh.surface.diffuse);
        program.setUniformValue("materialSpecular", mesh.surface.specular);
        program.setUniformValue("materialEmissive", mesh.surface.emissive);
        program.setUniformValue("materialShininess", float(mesh.surface.shininess));

        program.enableAttributeArray(0);
        program.enableAttributeArray(1);
        // Locations 0 and 1 match the bound attribute names, and each reads three floats at its
        // offset inside every MeshVertex, stepping by the vertex's size.
        program.setAttributeBuffer(0, GL_FLOAT, offsetof(MeshVertex, position), 3,
                                   sizeof(MeshVertex));
        program.setAttributeBuffer(1, GL_FLOAT, offsetof(MeshVertex, normal), 3,
                                   sizeof(MeshVertex));
        // Vertices are read as independent triangles, so 36 vertices make 12 triangles.
        gl->glDrawArrays(GL_TRIANGLES, 0, GLsizei(mesh.vertices.size()));
        program.disableAttributeArray(0);
        program.disableAttributeArray(1);
        vertices.release();
        vertices.destroy();
    }
    program.release();
    gl->glDisable(GL_DEPTH_TEST);
    target.release();

    // The blit resolves the 4 samples of each pixel into the single-sample framebuffer, which can
    // then be read back.
    QOpenGLFramebufferObject::blitFramebuffer(&resolved, &target);
    // Converted to Format_RGB32, the format of the grabbed image it is compared with.
    return resolved.toImage().convertToFormat(QImage::Format_RGB32);
}

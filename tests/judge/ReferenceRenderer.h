#pragma once

#include "SceneRenderer.h"

#include <QImage>
#include <QString>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

// The judge of the CPU picture: the same frame drawn by OpenGL (here, Mesa)
// with its own vertex and fragment shaders, into an offscreen 4x multisampled
// framebuffer, then resolved and read back.
class ReferenceRenderer
{
public:
    ReferenceRenderer();
    ~ReferenceRenderer();

    // GL_RENDERER and GL_VERSION, to say who judged.
    QString description() const { return m_description; }

    QImage render(const SceneFrame &frame);

private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    QString m_description;
};

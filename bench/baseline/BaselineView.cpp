#include "BaselineView.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

QLabel *addLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

BaselineView::BaselineView(QWidget *parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat surface = format();
    surface.setSamples(4);
    surface.setDepthBufferSize(24);
    setFormat(surface);
    m_caption = addLabel(this, QStringLiteral("CLOSE"), QRect(168, 128, 50, 15));
    addLabel(this, QStringLiteral("ドライブのドア－を開閉します"), QRect(104, 200, 200, 25));
}

void BaselineView::initializeGL()
{
    initializeOpenGLFunctions();
}

void BaselineView::paintGL()
{
    glClearColor(0xE1 / 255.0f, 0xE1 / 255.0f, 0xD9 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The slab: a scissored clear, in device pixels.
    const qreal ratio = devicePixelRatioF();
    const int slabHeight = m_tall ? 120 : 40;
    glEnable(GL_SCISSOR_TEST);
    glScissor(int(43 * ratio), int((130 - slabHeight / 2) * ratio), int(300 * ratio),
              int(slabHeight * ratio));
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void BaselineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tall = !m_tall;
    m_caption->setText(m_tall ? QStringLiteral("CLOSE") : QStringLiteral("OPEN"));
    // The GL picture is drawn anew only when asked for: a repaint of the
    // window alone would show the old slab under the new caption.
    update();
    // As the panel does: on screen now, not at the next turn of the loop.
    window()->repaint();
}

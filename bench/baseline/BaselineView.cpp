#include "BaselineView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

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

BaselineView::BaselineView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_caption = addLabel(this, QStringLiteral("CLOSE"), QRect(168, 128, 50, 15));
    addLabel(this, QStringLiteral("ドライブのドア－を開閉します"), QRect(104, 200, 200, 25));
}

void BaselineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xE1, 0xE1, 0xD9));
    // At 386x261 the slab is 300 wide and 120 or 40 high; a larger window
    // gets a slab as much larger, as the cylinder grows with the panel.
    const int slabHeight = m_tall ? 120 : 40;
    const QRectF slab(43, 130 - slabHeight / 2, 300, slabHeight);
    const qreal sx = width() / 386.0;
    const qreal sy = height() / 261.0;
    painter.fillRect(QRectF(slab.x() * sx, slab.y() * sy, slab.width() * sx, slab.height() * sy),
                     Qt::white);
}

void BaselineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tall = !m_tall;
    m_caption->setText(m_tall ? QStringLiteral("CLOSE") : QStringLiteral("OPEN"));
    // As the panel does: the scene asks for a repaint, and the window is
    // repainted on screen now, not at the next turn of the loop.
    update();
    window()->repaint();
}

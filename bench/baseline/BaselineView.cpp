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
    const int slabHeight = m_tall ? 120 : 40;
    painter.fillRect(QRect(43, 130 - slabHeight / 2, 300, slabHeight), Qt::white);
}

void BaselineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tall = !m_tall;
    m_caption->setText(m_tall ? QStringLiteral("CLOSE") : QStringLiteral("OPEN"));
    // As the panel does: on screen now, not at the next turn of the loop.
    window()->repaint();
}

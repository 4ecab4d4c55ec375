/*
 * Fills the widget with a plain-text, word-wrapped QLabel; resizeEvent keeps the child's geometry
 * equal to the label's rect.
 */
#include "TLabel.h"

#include "Announcer.h"
#include "WidgetParent.h"

#include <QLabel>

TLabel::TLabel(QObject *parent) : QWidget(widgetParent(parent, "TLabel")), m_drawn(new QLabel(this))
{
    m_drawn->setTextFormat(Qt::PlainText);
    m_drawn->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_drawn->setWordWrap(true);
    m_drawn->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both the label and its child pass the pointer through; if either did not, it would catch the
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLabel::setPosition(const QPointF &position)
{
    move(position.toPoint());
}

void TLabel::setLabelWidth(qreal width)
{
    resize(qRound(width), height());
}

void TLabel::setLabelHeight(qreal height)
{
    resize(width(), qRound(height));
}

QString TLabel::text() const
{
    return m_drawn->text();
}

void TLabel::setText(const QString &text)
{
    if (text == m_drawn->text())
        return;
    m_drawn->setText(text);
    // Only a real text change reaches here, so no name change is announced for an unchanged
    // caption.
    if (m_focusControl)
        announceNameChange(m_focusControl);
}

void TLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_drawn->setGeometry(rect());
}

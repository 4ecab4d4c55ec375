/*
 * A caption label. Its geometry setters round the design's real-valued sizes to whole pixels, and
 * its text setter announces the captioned control's new name to accessibility only when the text
 * actually changes.
 */
#include "TLabel.h"

#include "Accessibility.h"
#include "WidgetParent.h"

TLabel::TLabel(QObject *parent) : QLabel(widgetParent(parent, "TLabel"))
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(true);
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

void TLabel::setText(const QString &text)
{
    const bool changed = text != this->text();
    QLabel::setText(text);
    if (changed && m_focusControl)
        announceNameChange(m_focusControl);
}

#include "FocusOutline.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace {

constexpr qreal OutlineGap = 2.0;   // logical pixels between the shape and the outline
constexpr qreal OutlineWidth = 2.0; // logical pixels

} // namespace

void drawFocusOutline(QPainter &painter, const QPolygonF &shape, const QColor &colour)
{
    if (shape.isEmpty())
        return;
    QPainterPath area;
    area.addPolygon(shape);
    area.closeSubpath();
    QPainterPathStroker grow;
    grow.setWidth(2 * OutlineGap + OutlineWidth);
    grow.setJoinStyle(Qt::RoundJoin);
    const QPainterPath outline = grow.createStroke(area).united(area);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, OutlineWidth));
    painter.drawPath(outline);
    painter.restore();
}

QRectF focusOutlineBounds(const QPolygonF &shape)
{
    if (shape.isEmpty())
        return {};
    // The pen's outer edge, and a pixel that antialiasing blends beyond it.
    constexpr qreal reach = OutlineGap + OutlineWidth + 1.0;
    return shape.boundingRect().adjusted(-reach, -reach, reach, reach);
}

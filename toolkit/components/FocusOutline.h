#pragma once

#include <QColor>
#include <QPolygonF>

class QPainter;

// The keyboard focus's outline: a line a little outside a shape's edge, in
// the given colour (the palette's highlight), antialiased.
void drawFocusOutline(QPainter &painter, const QPolygonF &shape, const QColor &colour);

// All that drawFocusOutline may touch around a shape, antialiasing included.
QRectF focusOutlineBounds(const QPolygonF &shape);

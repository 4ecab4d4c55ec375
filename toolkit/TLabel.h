#pragma once

#include <QLabel>
#include <QPointF>

// A line of text over its parent, at a fixed place and size in logical
// pixels. Left-aligned, centred vertically, wrapped; the pointer passes
// through it to whatever lies below.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QPointF Position READ position WRITE setPosition)
    Q_PROPERTY(qreal Width READ labelWidth WRITE setLabelWidth)
    Q_PROPERTY(qreal Height READ labelHeight WRITE setLabelHeight)
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    Q_INVOKABLE explicit TLabel(QObject *parent);

    QPointF position() const { return pos(); }
    void setPosition(const QPointF &position);
    qreal labelWidth() const { return width(); }
    void setLabelWidth(qreal width);
    qreal labelHeight() const { return height(); }
    void setLabelHeight(qreal height);
};

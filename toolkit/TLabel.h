#pragma once

#include "TControl3D.h"

#include <QLabel>
#include <QPointF>
#include <QPointer>

// A line of text over its parent, at a fixed place and size in logical
// pixels. Left-aligned, centred vertically, wrapped; the pointer passes
// through it to whatever lies below. A label with a FocusControl is that
// control's caption: assistive technology hears its text as the control's name.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QPointF Position READ position WRITE setPosition)
    Q_PROPERTY(qreal Width READ labelWidth WRITE setLabelWidth)
    Q_PROPERTY(qreal Height READ labelHeight WRITE setLabelHeight)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(TControl3D *FocusControl READ focusControl WRITE setFocusControl)

public:
    Q_INVOKABLE explicit TLabel(QObject *parent);

    QPointF position() const { return pos(); }
    void setPosition(const QPointF &position);
    qreal labelWidth() const { return width(); }
    void setLabelWidth(qreal width);
    qreal labelHeight() const { return height(); }
    void setLabelHeight(qreal height);
    TControl3D *focusControl() const { return m_focusControl; }
    void setFocusControl(TControl3D *control) { m_focusControl = control; }

    // QLabel's, and the captioned control's name changes with it.
    void setText(const QString &text);

private:
    QPointer<TControl3D> m_focusControl;
};

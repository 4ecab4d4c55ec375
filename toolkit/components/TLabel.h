#pragma once

#include "TControl3D.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QLabel;

// A line of text over its parent, at a fixed place and size in logical
// pixels. Left-aligned, centred vertically, wrapped, shown as written (no
// markup); the pointer passes through it to whatever lies below. A label with
// a FocusControl is that control's caption: assistive technology hears its
// text as the control's name.
//
// The text is changed through setText alone (the Text property), which tells
// assistive technology of the captioned control's new name. The QLabel that
// draws it is the label's own, out of anyone else's reach.
class TLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPointF Position READ position WRITE setPosition)
    Q_PROPERTY(qreal Width READ labelWidth WRITE setLabelWidth)
    Q_PROPERTY(qreal Height READ labelHeight WRITE setLabelHeight)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(TControl3D *FocusControl READ focusControl WRITE setFocusControl)

public:
    explicit TLabel(QObject *parent);

    QPointF position() const { return pos(); }
    void setPosition(const QPointF &position);
    qreal labelWidth() const { return width(); }
    void setLabelWidth(qreal width);
    qreal labelHeight() const { return height(); }
    void setLabelHeight(qreal height);
    TControl3D *focusControl() const { return m_focusControl; }
    void setFocusControl(TControl3D *control) { m_focusControl = control; }

    QString text() const;
    void setText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_drawn; // a child, filling the label
    QPointer<TControl3D> m_focusControl;
};

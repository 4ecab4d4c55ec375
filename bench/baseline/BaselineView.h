#pragma once

#include <QWidget>

class QLabel;

// The least a Qt program does to show what kelsor shows: a plain widget in
// the panel's colour with a white slab in the middle, whose height a click
// toggles, and the two captions over it. No OpenGL.
class BaselineView : public QWidget
{
    Q_OBJECT

public:
    explicit BaselineView(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption;
    bool m_tall = true;
};

#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

class QLabel;

// The least a Qt program does to show what kelsor shows: a multisampled GL
// surface cleared to the panel's colour, a white slab in the middle whose
// height a click toggles, and the two captions over it.
class BaselineView : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit BaselineView(QWidget *parent);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption;
    bool m_tall = true;
};

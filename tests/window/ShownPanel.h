#pragma once

#include "StoredDesign.h"
#include "Unit1.h"

#include <QImage>
#include <QRect>
#include <memory>

// The door panel shown on the X server for the whole test run, and its
// pictures as the server holds them, in device pixels.
class ShownPanel
{
public:
    static ShownPanel &instance();
    static void release();

    TForm1 &form() { return *m_form; }
    TViewport3D &viewport() { return *m_form->Viewport3D1; }
    qreal ratio() const;

    // Draws the window anew and reads it back from the screen.
    QImage picture();
    // A widget's place in the window, in device pixels.
    QRect deviceRect(const QWidget &widget) const;

private:
    ShownPanel();

    std::unique_ptr<TForm1> m_form;
};

// The viewport's background colour, as stored in the design.
inline QRgb background()
{
    static const QRgb colour = storedColor("Viewport3D1", "Color").rgba();
    return colour;
}

inline bool isBackground(const QImage &picture, int x, int y)
{
    return picture.pixel(x, y) == background();
}

// Whether the pixels around one (within `margin`) are all background or all not.
inline bool awayFromEdges(const QImage &picture, int x, int y, int margin)
{
    const bool background = isBackground(picture, x, y);
    for (int dy = -margin; dy <= margin; ++dy) {
        for (int dx = -margin; dx <= margin; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < picture.width() && ny < picture.height() &&
                isBackground(picture, nx, ny) != background)
                return false;
        }
    }
    return true;
}

// Hides a widget for one test.
class HiddenWhileInScope
{
public:
    explicit HiddenWhileInScope(QWidget &widget) : m_widget(widget) { m_widget.hide(); }
    ~HiddenWhileInScope() { m_widget.show(); }

private:
    QWidget &m_widget;
};

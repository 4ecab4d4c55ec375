#pragma once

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
constexpr QRgb Background = 0xFFE1E1D9;

inline bool isBackground(const QImage &picture, int x, int y)
{
    return picture.pixel(x, y) == Background;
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

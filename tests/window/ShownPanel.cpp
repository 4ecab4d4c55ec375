/*
 * Keeps one TForm1 shown for the whole run: the first call to instance() creates it and release()
 * destroys it. picture() pumps events, repaints and grabs the window until two successive grabs
 * are equal. deviceRect gives the device pixels that a widget's logical rectangle covers.
 */
#include "ShownPanel.h"

#include <QDeadlineTimer>
#include <QScreen>
#include <QTest>
#include <stdexcept>

namespace {
std::unique_ptr<ShownPanel> shown;
} // namespace

ShownPanel &ShownPanel::instance()
{
    if (!shown)
        shown.reset(new ShownPanel);
    return *shown;
}

void ShownPanel::release()
{
    shown.reset();
}

ShownPanel::ShownPanel() : m_form(std::make_unique<TForm1>(nullptr))
{
    Form1 = m_form.get();
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        throw std::runtime_error("the panel did not come on screen");
}

qreal ShownPanel::ratio() const
{
    return m_form->devicePixelRatio();
}

QImage ShownPanel::picture()
{
    // Changes made by the test reach the window through posted events: let them
    // in, draw at once, and read until the screen holds still.
    const QDeadlineTimer deadline(10'000);
    QImage last;
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        m_form->repaint();
        QImage image = m_form->screen()->grabWindow(m_form->winId()).toImage();
        // If the deadline passes first, the last grab is returned even though the screen never
        // held still.
        if (image == last)
            break;
        last = std::move(image);
    }
    return last.convertToFormat(QImage::Format_RGB32);
}

QRect ShownPanel::deviceRect(const QWidget &widget) const
{
    const QRect logical(widget.mapTo(m_form.get(), QPoint(0, 0)), widget.size());
    const qreal r = ratio();
    // Floors the top-left corner and takes ceil of the exclusive bottom-right corner minus 1. For
    // example, left 10 and width 5 at ratio 1.5 give columns 15 to 22.
    return QRect(
        QPoint(qFloor(logical.left() * r), qFloor(logical.top() * r)),
        QPoint(qCeil((logical.right() + 1) * r) - 1, qCeil((logical.bottom() + 1) * r) - 1));
}

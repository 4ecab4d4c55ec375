#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <csignal>
#include <unistd.h>

// A plain Qt window of the panel's title, size and background, drawn by Qt's
// raster engine alone: what the window system's title bar looks like on a
// window that nothing special is done with. Ends with exit code 0 on SIGTERM.
int main(int argc, char **argv)
{
    std::signal(SIGTERM, [](int) { ::_exit(0); });
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("kelsor  ver1.00 2012.9.27"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xE1, 0xE1, 0xD9));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(386, 261);
    window.show();
    return application.exec();
}

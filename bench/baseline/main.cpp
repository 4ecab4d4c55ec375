#include "BaselineView.h"

#include <QApplication>

// The benchmarks' floor: kelsor's window made with plain Qt and nothing else.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("kelsor baseline"));
    window.resize(386, 261);
    BaselineView view(&window);
    view.setGeometry(window.rect());
    window.show();
    return application.exec();
}

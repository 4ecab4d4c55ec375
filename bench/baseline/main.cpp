#include "BaselineView.h"

#include <QApplication>
#include <QVBoxLayout>

// The benchmarks' floor: kelsor's window made with plain Qt and nothing else.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("kelsor baseline"));
    window.resize(386, 261);
    BaselineView view(&window);
    // The view fills the window at any size, as the panel's viewport does.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&view);
    window.show();
    return application.exec();
}

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Two screens in memory, of pixel ratios 1 and 2: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KELSOR_TWO_SCREENS);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Runs every GoogleTest test inside a started toolkit on the xcb platform, returning 1 early when
 * DISPLAY is unset and otherwise returning the result of RUN_ALL_TESTS.
 */
#include "XServerTests.h"

#include "TApplication.h"

#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

int runTestsOnXServer(int argc, char **argv, const std::function<void()> &afterTests)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s: no DISPLAY; run it through window_test.py\n",
                     qPrintable(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()));
        return 1;
    }
    // Forces the X11 platform plugin, so the toolkit cannot pick another one from the environment.
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication toolkit;
    toolkit.Initialize();
    const int failed = RUN_ALL_TESTS();
    if (afterTests)
        afterTests();
    return failed;
}

#include "TApplication.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Mesa's OpenGL on a real X server: the harness starts Xvfb and sets DISPLAY.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "judge_tests: no DISPLAY; run it through window_test.py\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication toolkit;
    toolkit.Initialize();
    return RUN_ALL_TESTS();
}

#include "ShownPanel.h"
#include "TApplication.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Real pixels from a real X server: the harness starts Xvfb and sets DISPLAY.
    // Without one the toolkit would end the process with 0, as the program does.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "window_render_tests: no DISPLAY; run it through window_test.py\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication toolkit;
    toolkit.Initialize();
    const int failed = RUN_ALL_TESTS();
    ShownPanel::release();
    return failed;
}

#include "ShownPanel.h"
#include "TApplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Real pixels from a real X server: the harness starts Xvfb and sets DISPLAY.
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication toolkit;
    toolkit.Initialize();
    const int failed = RUN_ALL_TESTS();
    ShownPanel::release();
    return failed;
}

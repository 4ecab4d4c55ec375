#pragma once

#include <functional>

// The main of a GoogleTest program that needs real pixels from a real X
// server: the harness (window_test.py) starts Xvfb and sets DISPLAY. Without
// one, says so and fails, rather than let the toolkit end the process with 0
// as the program does. `afterTests` runs once the tests are done, while the
// toolkit is still up.
int runTestsOnXServer(int argc, char **argv, const std::function<void()> &afterTests = {});

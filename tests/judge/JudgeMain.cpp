#include "XServerTests.h"

// Mesa's OpenGL on a real X server.
int main(int argc, char **argv)
{
    return runTestsOnXServer(argc, argv);
}

/*
 * Runs the tests through runTestsOnXServer, passing a callback that releases the shared panel.
 */
#include "ShownPanel.h"
#include "XServerTests.h"

int main(int argc, char **argv)
{
    return runTestsOnXServer(argc, argv, [] { ShownPanel::release(); });
}

/*
 * Keeps one process-wide reporter and hands exceptions to it, falling back to a one-line stderr
 * message, prefixed by the program's short name, when none is registered or the reporter throws.
 */
#include "ExceptionReporter.h"

#include <cerrno>
#include <cstdio>

namespace {

ExceptionReporter &registeredReporter()
{
    // A function-local static, built on first use, so a registration from another static's
    // initialiser still finds it.
    static ExceptionReporter reporter;
    return reporter;
}

void reportOnStderr(const std::exception_ptr &error) noexcept
{
    try {
        // Rethrown only to tell its class.
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure.what());
    } catch (...) {
        std::fprintf(stderr, "%s: an exception of no known class\n", program_invocation_short_name);
    }
}

} // namespace

void setExceptionReporter(ExceptionReporter reporter)
{
    registeredReporter() = std::move(reporter);
}

void handOverException(std::exception_ptr error) noexcept
{
    const ExceptionReporter &reporter = registeredReporter();
    if (!reporter) {
        reportOnStderr(error);
        return;
    }
    try {
        reporter(error);
    } catch (...) {
        // A reporter that fails itself has nowhere left to go but stderr.
        reportOnStderr(std::current_exception());
    }
}

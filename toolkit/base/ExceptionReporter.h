#pragma once

#include <exception>
#include <functional>

// Where the toolkit sends an exception that the program's code raised while
// the toolkit dispatched an event. The application object registers itself
// here; with nothing registered, the report goes to stderr.
using ExceptionReporter = std::function<void(std::exception_ptr)>;

// Replaces the registered reporter; an empty one restores the stderr report.
void setExceptionReporter(ExceptionReporter reporter);

// Hands an exception to the registered reporter, or reports it on stderr.
void handOverException(std::exception_ptr error) noexcept;

#pragma once

#include "ExceptionReporter.h"

#include <exception>
#include <utility>

// Runs the program's code (an event handler) from where the toolkit dispatches
// an event: whatever it throws goes to the registered exception reporter and
// no further, so that no exception ever unwinds through Qt's frames.
template <class Code> void callGuarded(Code &&code) noexcept
{
    try {
        std::forward<Code>(code)();
    } catch (...) {
        handOverException(std::current_exception());
    }
}

#pragma once

#include <exception>
#include <utility>

// Hands an exception that the program's code raised to the application
// object, which shows it from the event loop once the current event is done.
void handOverException(std::exception_ptr error) noexcept;

// Runs the program's code (an event handler) from where the toolkit dispatches
// an event: whatever it throws goes to the application object and no further,
// so that no exception ever unwinds through Qt's frames.
template <class Code> void callGuarded(Code &&code) noexcept
{
    try {
        std::forward<Code>(code)();
    } catch (...) {
        handOverException(std::current_exception());
    }
}

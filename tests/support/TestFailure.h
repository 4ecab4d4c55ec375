#pragma once

class QString;

// Raises what a test asks for, by name: "exception:<message>" an Exception,
// "std:<message>" a std::runtime_error, "abort" an EAbort, "other" an int.
// Anything else (the empty string included) raises nothing.
void raiseTestFailure(const QString &kind);

#pragma once

class QString;

// Appends a line of UTF-8 to the file that the environment variable names;
// nothing if it is unset. How the test builds tell tests outside what they did.
void appendTestLog(const char *variable, const QString &line);

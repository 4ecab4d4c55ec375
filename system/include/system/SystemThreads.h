#pragma once

#include <functional>
#include <thread>

// Starts `work` on a thread of its own with every signal blocked: the
// program's handlers run on its main thread, where they were meant to, and no
// signal interrupts a helper thread's system calls. Throws std::system_error
// where the system refuses a thread (a limit on the tasks of the process, its
// user or its control group).
std::thread startSignalFreeThread(std::function<void()> work);

// How many processors this process may run on (its affinity), at least 1.
int usableProcessors();

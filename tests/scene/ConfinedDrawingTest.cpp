/*
 * Runs the drawing program in a forked child, confined either by a pids control group that caps
 * its tasks or by a CPU affinity mask. Each test checks the worker count the child reports and
 * that its picture equals the one renderScene draws in this process. TaskLimit finds a hierarchy
 * with the pids controller, makes a group and writes pids.max. drawInChild forks, moves the child
 * into the group, and only then lets it execve through a pipe, so the limit holds from its first
 * thread. The child's stdout must carry a 32-bit worker count followed by the picture's rows of
 * 4-byte pixels.
 */
#include "BandWorkers.h"
#include "LitCylinderScenes.h"
#include "system/SystemThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Opens without O_CREAT, so a missing control file fails; the whole value goes in one write.
bool writeFile(const std::string &path, const std::string &text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as failure, as does a failed close.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// An unreadable file gives an empty string, which hasWord then reports as lacking the word.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last word read from a file keeps its newline, hence the second comparison: "cpu pids\n"
// split on ' ' yields "pids\n".
bool hasWord(const std::string &text, const std::string &word, char separator)
{
    std::stringstream words(text);
    for (std::string each; std::getline(words, each, separator);) {
        if (each == word || each == word + "\n")
            return true;
    }
    return false;
}

// A control group of its own, with a limit on its tasks (processes and
// threads), for one child; removed once the child is gone. On the unified
// hierarchy where it has the pids controller, else on the pids hierarchy of
// version 1.
class TaskLimit
{
public:
    TaskLimit() = default;
    TaskLimit(const TaskLimit &) = delete;
    TaskLimit &operator=(const TaskLimit &) = delete;
    ~TaskLimit()
    {
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }

    // Empty when it is made; else why not.
    std::string make(int tasks)
    {
        // Making a directory under a control group mount needs root.
        if (::geteuid() != 0)
            return "a control group of its own needs root";
        const std::string root = pidsHierarchy();
        if (root.empty())
            return "no control group hierarchy with the pids controller";
        // The group is named with this process's pid; an existing group of that name is reused.
        const std::string path = root + "/kelsor-task-limit-" + std::to_string(::getpid());
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return "cannot make a control group in " + root + ": " + std::strerror(errno);
        // Set before pids.max is written, so the destructor removes the group even when setting
        // the limit fails.
        m_path = path;
        if (!writeFile(m_path + "/pids.max", std::to_string(tasks)))
            return "cannot set pids.max in " + m_path + ": " + std::strerror(errno);
        return {};
    }
    // Writing a pid into cgroup.procs moves that process into the group; make must have succeeded
    // first.
    bool add(pid_t pid) const { return writeFile(m_path + "/cgroup.procs", std::to_string(pid)); }

private:
    // Reads each mount line's first four fields and drops the rest. The first cgroup2 mount that
    // has or can hand down pids wins; otherwise the last version 1 mount listing pids; empty if
    // neither exists.
    static std::string pidsHierarchy()
    {
        std::ifstream mounts("/proc/self/mounts");
        std::string unified;
        std::string separate;
        for (std::string device, point, type, options, rest;
             mounts >> device >> point >> type >> options && std::getline(mounts, rest);) {
            if (type == "cgroup2" && unified.empty() && hasPids(point))
                unified = point;
            if (type == "cgroup" && hasWord(options, "pids", ','))
                separate = point;
        }
        return !unified.empty() ? unified : separate;
    }
    // The unified hierarchy's root hands the controller down once asked to.
    static bool hasPids(const std::string &point)
    {
        // False when the root lacks pids; else true if it is already enabled for the subtree or
        // "+pids" can be written.
        if (!hasWord(readFile(point + "/cgroup.controllers"), "pids", ' '))
            return false;
        return hasWord(readFile(point + "/cgroup.subtree_control"), "pids", ' ') ||
               writeFile(point + "/cgroup.subtree_control", "+pids");
    }

    std::string m_path;
};

// status and workers stay -1, and picture stays null, when the child never ran or its output was
// not exactly the expected size.
struct Drawing
{
    int status = -1;
    int workers = -1;
    QImage picture;
};

// Where the drawing program runs: in a control group, moved in before it
// starts; held to some processors.
struct Confinement
{
    // A null limit means no control group; an empty processors leaves the inherited affinity.
    const TaskLimit *limit = nullptr;
    std::optional<cpu_set_t> processors;
};

// Runs the drawing program as confined. LeakSanitizer's check at the end
// needs a thread of its own, which a limit would refuse: it is left out in
// the child.
Drawing drawInChild(const Confinement &confinement)
{
    // Drops any ASAN_OPTIONS entry (13 is the length of its prefix) and appends one ending in
    // detect_leaks=0. For example, halt_on_error=1 becomes
    // ASAN_OPTIONS=halt_on_error=1:detect_leaks=0.
    std::vector<std::string> environment;
    for (char **variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0)
            environment.emplace_back(*variable);
    }
    const char *asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    std::vector<char *> envp;
    // envp points into environment's strings, which live until execve in the child.
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char program[] = KELSOR_ULTRA_HD_DRAWING;
    char *argv[] = {program, nullptr};

    int output[2];
    int go[2];
    // O_CLOEXEC keeps every pipe end out of the program except the one duplicated onto stdout.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    // The affinity is set before exec, and failing to set it exits with 126. The child then blocks
    // on the go pipe: EOF without a byte exits with 127 instead of running.
    if (child == 0) {
        char byte;
        const cpu_set_t *processors = confinement.processors ? &*confinement.processors : nullptr;
        if (processors && ::sched_setaffinity(0, sizeof(cpu_set_t), processors) != 0)
            ::_exit(126);
        if (::dup2(output[1], STDOUT_FILENO) >= 0 && ::read(go[0], &byte, 1) == 1)
            ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(go[0]);
    // If the fork failed or the child could not be moved into the group, it is killed. Closing
    // go[1] unwritten also releases it to exit with 127.
    if (child < 0 || (confinement.limit && !confinement.limit->add(child))) {
        if (child > 0)
            ::kill(child, SIGKILL);
    } else {
        // A single byte releases the child once it is inside the group.
        const char byte = 1;
        (void)!::write(go[1], &byte, 1);
    }
    ::close(go[1]);

    std::string bytes;
    const QSize size = ultraHdScene().pixels;
    // For 3840 x 2160 this is 4 + 8,294,400 * 4 = 33,177,604 bytes.
    const std::size_t expected =
        sizeof(std::int32_t) + std::size_t(size.width() * size.height()) * 4;
    bytes.reserve(expected);
    char buffer[1 << 16];
    for (;;) {
        pollfd readable{output[0], POLLIN, 0};
        // Waits at most 120,000 ms between reads; a timeout or a poll error kills the child.
        if (::poll(&readable, 1, 120'000) <= 0) {
            ::kill(child, SIGKILL); // a bound on a hung child
            break;
        }
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        // Zero is EOF, once the child has closed its stdout.
        if (got <= 0)
            break;
        bytes.append(buffer, std::size_t(got));
    }
    ::close(output[0]);
    Drawing drawing;
    ::waitpid(child, &drawing.status, 0);
    // Any other size, such as from a child killed partway through, leaves workers at -1 and the
    // picture null.
    if (bytes.size() == expected) {
        std::int32_t workers;
        std::memcpy(&workers, bytes.data(), sizeof workers);
        drawing.workers = workers;
        drawing.picture = QImage(size, QImage::Format_RGB32);
        // Each row's width * 4 bytes follow the 4-byte count in order and are copied into that
        // row's scanLine.
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(drawing.picture.scanLine(y),
                        bytes.data() + sizeof workers + std::size_t(y * size.width()) * 4,
                        std::size_t(size.width()) * 4);
    }
    return drawing;
}

// The parameter is the value written to pids.max.
class TaskLimits : public testing::TestWithParam<int>
{
};

TEST_P(TaskLimits, AChildGivenFewerThreadsThanItAsksForDrawsTheSamePicture)
{
    const int tasks = GetParam();
    TaskLimit limit;
    // Skips when not root or when no pids controller is available.
    if (const std::string whyNot = limit.make(tasks); !whyNot.empty())
        GTEST_SKIP() << whyNot;

    const Drawing drawing = drawInChild({&limit, {}});
    ASSERT_TRUE(WIFEXITED(drawing.status))
        << "ended by signal " << (WIFSIGNALED(drawing.status) ? WTERMSIG(drawing.status) : 0);
    ASSERT_EQ(WEXITSTATUS(drawing.status), 0);
    // Its main thread is one of the tasks; the workers asked for are one
    // for each processor but the caller's, at most seven.
    const int asked = std::min(7, usableProcessors() - 1);
    // For example, on 8 processors asked is 7; with 3 tasks the child gets min(7, 2) = 2 workers,
    // and with 1 task it gets 0.
    EXPECT_EQ(drawing.workers, std::min(asked, tasks - 1));
    EXPECT_TRUE(drawing.picture == renderScene(ultraHdScene()))
        << "not the picture drawn here, on " << BandWorkers::shared().threads() << " workers";
}

TEST(Affinity, AChildHeldToTwoProcessorsDrawsWithOneWorker)
{
    if (usableProcessors() < 3)
        GTEST_SKIP() << "the tests run on fewer than three processors";
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two processors in this process's own mask; with at least three usable, two
    // are always found.
    for (int cpu = 0, taken = 0; taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    // No limit here, so only the two-processor mask confines the child; one worker is two
    // processors minus the caller's.
    const Drawing drawing = drawInChild({nullptr, two});
    ASSERT_TRUE(WIFEXITED(drawing.status) && WEXITSTATUS(drawing.status) == 0);
    EXPECT_EQ(drawing.workers, 1);
    EXPECT_TRUE(drawing.picture == renderScene(ultraHdScene()));
}

// No thread at all beside the main one; two workers, then a refusal.
INSTANTIATE_TEST_SUITE_P(Table, TaskLimits, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int> &info) {
                             // Names the cases "1Tasks" and "3Tasks".
                             return std::to_string(info.param) + "Tasks";
                         });

} // namespace

// Runs inside the emulated machine: sends the door commands named on the command
// line to the default drive, in order, each with "wait" so that its code is the
// drive's, and prints one line per command,
// "@@kelsor door <verb> <code>", for the host that reads the serial console.
//
// "lock" stands for another program that locks the door of /dev/sr0 the way
// udev does on a disc's arrival; it prints nothing and fails the probe if the
// kernel refuses.
//
// "hold=<ms>" stands for udev and the disk service looking at a disc that came
// in: it opens /dev/sr0, locks its door as udev does, and keeps the drive
// open that many milliseconds; it prints nothing either.
//
// "open-relocked" is an open during which udev locks the door again right
// after the door layer has released it: the probe's own `ioctl`, which the
// door layer linked into it calls, has udev handle a change of the drive
// (udev's lock comes with it) before it returns the release's answer. It
// prints "@@kelsor door open <code>".

#include "mci/MciCommand.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <optional>
#include <string_view>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Set for one "open-relocked": the next release of the lock is followed by udev's.
// Atomic: the door layer's thread reads and clears it.
std::atomic<bool> relockAfterRelease = false;

void haveUdevLockTheDoor()
{
    const int error = errno;
    if (std::system("udevadm trigger --action=change /dev/sr0 && udevadm settle") != 0)
        std::fprintf(stderr, "udev did not handle the change\n");
    errno = error;
}

const char16_t *commandFor(std::string_view verb)
{
    if (verb == "open" || verb == "open-relocked")
        return u"Set CDaudio Door Open wait";
    if (verb == "close")
        return u"Set CDaudio Door Closed wait";
    return nullptr;
}

bool lockDoor(std::chrono::milliseconds held = {})
{
    const int fd = ::open("/dev/sr0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::ioctl(fd, CDROM_LOCKDOOR, 1) == 0;
    std::this_thread::sleep_for(held);
    ::close(fd);
    return locked;
}

// The time of a "hold=<ms>", or nothing for any other verb.
std::optional<std::chrono::milliseconds> holdTime(std::string_view verb)
{
    constexpr std::string_view prefix = "hold=";
    if (verb.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    unsigned milliseconds = 0;
    const auto [end, error] =
        std::from_chars(verb.data() + prefix.size(), verb.data() + verb.size(), milliseconds);
    if (error != std::errc() || end != verb.data() + verb.size())
        return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

} // namespace

// Comes before the C library's for every call in this program, the door layer's among them.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    const unsigned long argument = va_arg(arguments, unsigned long);
    va_end(arguments);
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto real = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    const int result = real(fd, request, argument);
    if (request == CDROM_LOCKDOOR && argument == 0 && result == 0 &&
        relockAfterRelease.exchange(false))
        haveUdevLockTheDoor();
    return result;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s open|open-relocked|close|lock|hold=<ms>...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view verb(argv[i]);
        if (verb == "lock") {
            if (!lockDoor()) {
                std::perror("lock");
                return 1;
            }
            continue;
        }
        if (const auto held = holdTime(verb)) {
            if (!lockDoor(*held)) {
                std::perror("hold");
                return 1;
            }
            continue;
        }
        const char16_t *command = commandFor(verb);
        if (command == nullptr) {
            std::fprintf(stderr, "unknown verb: %s\n", argv[i]);
            return 2;
        }
        relockAfterRelease = verb == "open-relocked";
        const std::uint32_t code = mciSendStringW(command, nullptr, 0, nullptr);
        const bool released = !relockAfterRelease;
        relockAfterRelease = false;
        std::printf("@@kelsor door %s %u\n", verb == "close" ? "close" : "open",
                    static_cast<unsigned>(code));
        std::fflush(stdout);
        if (!released) {
            std::fprintf(stderr, "the door layer released no lock for udev to take again\n");
            return 3;
        }
    }
    return 0;
}

// Runs inside the emulated machine: sends the door commands named on the command
// line to the default drive, in order, each with "wait" so that its code is the
// drive's, and prints one line per command,
// "@@kelsor door <verb> <code>", for the host that reads the serial console.
//
// "lock" stands for another program that locks the door of /dev/sr0 the way
// udev does on a disc's arrival; it prints nothing and fails the probe if the
// kernel refuses.

#include "mci/MciCommand.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const char16_t *commandFor(std::string_view verb)
{
    if (verb == "open")
        return u"Set CDaudio Door Open wait";
    if (verb == "close")
        return u"Set CDaudio Door Closed wait";
    return nullptr;
}

bool lockDoor()
{
    const int fd = ::open("/dev/sr0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::ioctl(fd, CDROM_LOCKDOOR, 1) == 0;
    ::close(fd);
    return locked;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s open|close|lock...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "lock") {
            if (!lockDoor()) {
                std::perror("lock");
                return 1;
            }
            continue;
        }
        const char16_t *command = commandFor(argv[i]);
        if (command == nullptr) {
            std::fprintf(stderr, "unknown verb: %s\n", argv[i]);
            return 2;
        }
        const std::uint32_t code = mciSendStringW(command, nullptr, 0, nullptr);
        std::printf("@@kelsor door %s %u\n", argv[i], static_cast<unsigned>(code));
        std::fflush(stdout);
    }
    return 0;
}

// Runs inside the emulated machine: sends the door commands named on the command
// line to the default drive, in order, each with "wait" so that its code is the
// drive's, and prints one line per command,
// "@@kelsor door <verb> <code>", for the host that reads the serial console.

#include "mci/MciCommand.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

const char16_t *commandFor(std::string_view verb)
{
    if (verb == "open")
        return u"Set CDaudio Door Open wait";
    if (verb == "close")
        return u"Set CDaudio Door Closed wait";
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s open|close...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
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

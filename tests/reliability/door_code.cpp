// Sends the door commands named on the command line ("open", "close") through
// the real command-string call, in order, each with "wait" so that its code
// is the drive's, and prints each one's code on a line of its own: "open 13".

#include "mci/MciCommand.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view verb(argv[i]);
        const char16_t *command = verb == "open"    ? u"Set CDaudio Door Open wait"
                                  : verb == "close" ? u"Set CDaudio Door Closed wait"
                                                    : nullptr;
        if (command == nullptr) {
            std::fprintf(stderr, "usage: %s open|close...\n", argv[0]);
            return 2;
        }
        const std::uint32_t code = mciSendStringW(command, nullptr, 0, nullptr);
        std::printf("%s %u\n", argv[i], static_cast<unsigned>(code));
        std::fflush(stdout);
    }
    return 0;
}

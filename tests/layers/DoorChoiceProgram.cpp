// A program that sends one door command, linked with a choice of the door
// backend missing or doubled: neither may link (see CMakeLists.txt here).
#include "mci/MciCommand.h"

int main()
{
    return int(mciSendStringW(u"set cdaudio door open", nullptr, 0, nullptr));
}

/*
 * Lets tests see whether Qt's libraries are on the stack; each TStackProbe setter records that
 * answer before storing its value.
 */
#include "StackProbe.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <string_view>

bool qtFrameOnStack()
{
    void *frames[512];
    const int count = backtrace(frames, std::size(frames));
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        // A frame counts as Qt's when the shared object holding its address has a path containing
        // /libQt6.
        if (dladdr(frames[i], &info) && info.dli_fname &&
            std::string_view(info.dli_fname).find("/libQt6") != std::string_view::npos)
            return true;
    }
    return false;
}

void TStackProbe::setNumber(int number)
{
    qtFramesSeen.append(qtFrameOnStack());
    m_number = number;
}

void TStackProbe::setPartner(TStackProbe *partner)
{
    qtFramesSeen.append(qtFrameOnStack());
    m_partner = partner;
}

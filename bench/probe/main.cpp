#include "WindowProbe.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

// The benchmarks' eyes and hands on the X server. Reads one command a line on
// stdin and answers one line on stdout; times are nanoseconds of
// CLOCK_MONOTONIC, the clock of the kernel's trace too.
//
//   find PID TIMEOUT_MS X Y RRGGBB     -> ok WINDOW SEEN | timeout
//   move WINDOW X Y                    -> ok (WINDOW 0: the screen)
//   resize WINDOW WIDTH HEIGHT         -> ok (at the screen's top left corner)
//   click WINDOW X Y RRGGBB TIMEOUT_MS -> ok RELEASED SEEN | timeout RELEASED
//   pixel WINDOW X Y                   -> ok RRGGBB
//   image WINDOW PATH                  -> ok | error
namespace {

using namespace std::chrono_literals;

long long now(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// Polls until `seen` says yes or the time is up; returns when it was seen.
template <class Seen>
std::optional<long long> pollUntil(Seen seen, long long timeoutMs, std::chrono::microseconds pause)
{
    const long long deadline = now(CLOCK_MONOTONIC) + timeoutMs * 1'000'000;
    while (now(CLOCK_MONOTONIC) < deadline) {
        if (seen())
            return now(CLOCK_MONOTONIC);
        std::this_thread::sleep_for(pause);
    }
    return std::nullopt;
}

std::string find(WindowProbe &probe, std::istream &args)
{
    unsigned long pid = 0;
    long long timeoutMs = 0;
    int x = 0;
    int y = 0;
    std::uint32_t colour = 0;
    args >> pid >> timeoutMs >> x >> y >> std::hex >> colour;
    Window window = 0;
    const auto seen = pollUntil(
        [&] {
            if (!window)
                window = probe.findWindow(pid).value_or(0);
            return window && probe.pixel(window, x, y) == colour;
        },
        timeoutMs, 500us);
    if (!seen)
        return "timeout";
    return "ok " + std::to_string(window) + " " + std::to_string(*seen);
}

std::string click(WindowProbe &probe, std::istream &args)
{
    Window window = 0;
    int x = 0;
    int y = 0;
    std::uint32_t colour = 0;
    long long timeoutMs = 0;
    args >> window >> x >> y >> std::hex >> colour >> std::dec >> timeoutMs;
    probe.watch(window);
    probe.click();
    const long long released = now(CLOCK_MONOTONIC);
    const long long deadline = released + timeoutMs * 1'000'000;
    const std::string times = std::to_string(released);
    for (long long moment = released; moment < deadline; moment = now(CLOCK_MONOTONIC)) {
        if (probe.pixel(window, x, y) == colour)
            return "ok " + times + " " + std::to_string(moment);
        probe.waitForChange(std::chrono::microseconds((deadline - moment) / 1000));
    }
    return "timeout " + times;
}

std::string answer(WindowProbe &probe, const std::string &line)
{
    std::istringstream args(line);
    std::string command;
    args >> command;
    if (command == "find")
        return find(probe, args);
    if (command == "click")
        return click(probe, args);
    Window window = 0;
    args >> window;
    if (command == "image") {
        std::string path;
        args >> path;
        return probe.saveImage(window, path) ? "ok" : "error";
    }
    // The rest take two numbers: a place or a size.
    int x = 0;
    int y = 0;
    args >> x >> y;
    if (command == "move") {
        probe.movePointer(window, x, y);
        return "ok";
    }
    if (command == "resize") {
        probe.resize(window, x, y);
        return "ok";
    }
    if (command == "pixel") {
        const auto value = probe.pixel(window, x, y);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", value.value_or(0));
        return value ? std::string("ok ") + hex : "error";
    }
    return "error unknown command";
}

} // namespace

int main(int argc, char **argv)
{
    WindowProbe probe(argc > 1 ? argv[1] : nullptr);
    if (!probe.connected()) {
        std::fprintf(stderr, "kelsor_probe: cannot open the display\n");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << answer(probe, line) << std::endl;
    return 0;
}

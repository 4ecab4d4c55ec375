#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Watches a program's window from outside, through the X server alone: finds
// it, reads its pixels, learns of each change to them from the DAMAGE
// extension, and moves and clicks the pointer with the XTest extension (as
// xdotool does).
class WindowProbe
{
public:
    explicit WindowProbe(const char *displayName);
    ~WindowProbe();
    WindowProbe(const WindowProbe &) = delete;
    WindowProbe &operator=(const WindowProbe &) = delete;

    bool connected() const { return m_display != nullptr; }

    // The viewable top-level window of process `pid`, if it has one.
    std::optional<Window> findWindow(unsigned long pid);
    // 0xRRGGBB at (x, y) of the window, or nothing if it cannot be read.
    std::optional<std::uint32_t> pixel(Window window, int x, int y);
    bool saveImage(Window window, const std::string &path);

    // Asks for the window's size in pixels of the screen and returns once
    // the server has taken it.
    void resize(Window window, int width, int height);
    // To (x, y) of the window; of the screen for window 0.
    void movePointer(Window window, int x, int y);
    // Presses and releases the left button, and returns once the server has
    // taken both.
    void click();

    // From now on, changes to the window's pixels are reported; those
    // reported before are forgotten.
    void watch(Window window);
    // Waits until a watched window changes. Sleeping on the connection,
    // instead of reading pixels again and again, leaves the cores to the
    // program being measured.
    bool waitForChange(std::chrono::microseconds timeout);

private:
    std::optional<unsigned long> windowPid(Window window);
    bool takeDamageEvents();

    Display *m_display = nullptr;
    Atom m_pidAtom = None;
    int m_damageEventBase = 0;
    std::map<Window, Damage> m_damage;
};

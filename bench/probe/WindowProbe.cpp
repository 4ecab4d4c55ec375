/*
 * Answers questions about another program's window from outside, over one X display connection
 * opened in the constructor and used by every method without checking it again. A window is found
 * by its `_NET_WM_PID` property among the root's children, read one pixel at a time or whole into
 * a binary PPM file, and driven with XTest pointer motion and clicks. `watch` gives a window a
 * DAMAGE object, and `waitForChange` then sleeps on the connection until a damage report arrives.
 * Failed requests on windows that have gone show up as empty results rather than ending the
 * process.
 */
#include "WindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstdio>
#include <sys/select.h>

namespace {

// A window may go away between two requests: that is an answer, not a fault.
int ignoreError(Display *, XErrorEvent *)
{
    // Returning 0 lets Xlib carry on; the failed call's own result (a null image, a zero status)
    // then tells the caller.
    return 0;
}

} // namespace

WindowProbe::WindowProbe(const char *displayName) : m_display(XOpenDisplay(displayName))
{
    if (!m_display)
        return;
    // Xlib keeps one error handler for the whole process, not one per display.
    XSetErrorHandler(ignoreError);
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    int errorBase = 0;
    // DAMAGE event types are offset from this base; `takeDamageEvents` compares against
    // `m_damageEventBase + XDamageNotify`.
    XDamageQueryExtension(m_display, &m_damageEventBase, &errorBase);
}

WindowProbe::~WindowProbe()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<unsigned long> WindowProbe::windowPid(Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // Asks for one 32-bit item; Xlib returns format-32 data as an array of long, hence the
    // `unsigned long` read below.
    if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<unsigned long> pid;
    // A property of another format or length gives no pid, but its data must still be freed.
    if (format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long *>(data);
    XFree(data);
    return pid;
}

std::optional<Window> WindowProbe::findWindow(unsigned long pid)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // Only the root's direct children are looked at, and the first viewable one with the pid is
    // taken.
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (windowPid(children[i]) == pid &&
            XGetWindowAttributes(m_display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    // A new window may reuse the id of one that has gone, whose damage went with it.
    if (found)
        m_damage.erase(*found);
    return found;
}

std::optional<std::uint32_t> WindowProbe::pixel(Window window, int x, int y)
{
    XImage *image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    // Masked to 24 bits so it compares with an 0xRRGGBB value: 0xFFE1E1D9 becomes 0xE1E1D9.
    const std::uint32_t value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

bool WindowProbe::saveImage(Window window, const std::string &path)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return false;
    XImage *image =
        XGetImage(m_display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file) {
        // PPM header: width, height and a maximum of 255, followed by three bytes per pixel, row
        // by row.
        std::fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long value = XGetPixel(image, x, y);
                const unsigned char rgb[] = {static_cast<unsigned char>(value >> 16),
                                             static_cast<unsigned char>(value >> 8),
                                             static_cast<unsigned char>(value)};
                std::fwrite(rgb, 1, 3, file);
            }
        }
        std::fclose(file);
    }
    XDestroyImage(image);
    return file != nullptr;
}

void WindowProbe::resize(Window window, int width, int height)
{
    // The window is also moved to the screen's top left corner; `XSync` returns once the server
    // has taken the request.
    XMoveResizeWindow(m_display, window, 0, 0, unsigned(width), unsigned(height));
    XSync(m_display, False);
}

void WindowProbe::movePointer(Window window, int x, int y)
{
    const Window root = DefaultRootWindow(m_display);
    int rootX = x;
    int rootY = y;
    Window child = 0;
    // With window 0, (x, y) are already screen coordinates.
    if (window)
        XTranslateCoordinates(m_display, window, root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
    XSync(m_display, False);
}

void WindowProbe::click()
{
    // Button 1 is the left button, pressed where the pointer last moved to.
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

void WindowProbe::watch(Window window)
{
    // One DAMAGE object per window, kept while the probe lives; `XDamageReportNonEmpty` reports
    // once, then nothing more until the damage is subtracted.
    if (!m_damage.count(window))
        m_damage[window] = XDamageCreate(m_display, window, XDamageReportNonEmpty);
    // Syncing and then draining the queue forgets any damage reported before, so the next report
    // is a new change.
    XSync(m_display, False);
    takeDamageEvents();
}

bool WindowProbe::takeDamageEvents()
{
    bool damaged = false;
    // Events other than damage notifications are read and dropped.
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != m_damageEventBase + XDamageNotify)
            continue;
        // Reports come again only once the damage so far is taken away.
        XDamageSubtract(m_display, reinterpret_cast<XDamageNotifyEvent &>(event).damage, None,
                        None);
        damaged = true;
    }
    return damaged;
}

bool WindowProbe::waitForChange(std::chrono::microseconds timeout)
{
    if (takeDamageEvents())
        return true;
    const int fd = ConnectionNumber(m_display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // Splits microseconds into seconds and the rest: 1,500,000 µs becomes 1 s and 500,000 µs.
    timeval wait{static_cast<time_t>(timeout.count() / 1'000'000),
                 static_cast<suseconds_t>(timeout.count() % 1'000'000)};
    // Zero is a timeout and negative an error; the data that woke `select` may still hold no
    // damage event, so the last check can also be false.
    if (select(fd + 1, &readable, nullptr, nullptr, &wait) <= 0)
        return false;
    return takeDamageEvents();
}

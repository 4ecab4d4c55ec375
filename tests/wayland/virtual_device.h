/* What the tests' virtual input devices share: finding the seat and the
 * compositor's manager of such devices, the time an event carries, and the
 * loop that reads one command a line from stdin and answers it. */

#pragma once

#include <stdint.h>
#include <wayland-client.h>

struct virtual_device_globals
{
    struct wl_seat *seat;
    void *manager; /* bound to the interface asked for, or NULL */
};

/* Connects to the Wayland display and binds its first seat and the manager of
 * `manager_interface`; NULL (with a line on stderr) if either is missing. */
struct wl_display *connect_virtual_device_globals(const char *program,
                                                  const struct wl_interface *manager_interface,
                                                  struct virtual_device_globals *found);

/* Milliseconds of the monotonic clock, as input events carry them. */
uint32_t now_ms(void);

/* Sends one command line's events to the device; 0 if the line is no command. */
typedef int (*send_command_fn)(void *device, const char *line);

/* Says "ready", then hands each line of stdin to `send` and answers it with
 * "ok" once the compositor has handled it, or "error: ..."; returns the
 * program's exit code. */
int serve_commands(const char *program, struct wl_display *display, send_command_fn send,
                   void *device);

/*
 * Finds the compositor's seat and a given manager of virtual devices through the Wayland registry,
 * and runs the command loop that each virtual device program shares.
 * connect_virtual_device_globals fills `found` through the registry listener during one roundtrip.
 * The caller then makes its device from the manager and the seat, and hands serve_commands a
 * function that turns one line into protocol requests. serve_commands answers a line only after a
 * roundtrip, so "ok" means the compositor has already handled that line's events.
 */
#include "virtual_device.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

/* The listener's data: which manager interface to look for, and where the bound objects go. */
struct search
{
    const struct wl_interface *manager_interface;
    struct virtual_device_globals *found;
};

static void announce(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                     uint32_t version)
{
    struct search *search = data;
    (void)version;
    /* Only the first seat announced is bound, while each announcement of the manager's interface
       binds again and overwrites `manager`; both are bound at version 1 whatever version is
       offered. */
    if (strcmp(interface, wl_seat_interface.name) == 0 && !search->found->seat)
        search->found->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, search->manager_interface->name) == 0)
        search->found->manager = wl_registry_bind(registry, name, search->manager_interface, 1);
}

/* Globals that go away are ignored: the program binds once, at start. */
static void withdraw(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {announce, withdraw};

struct wl_display *connect_virtual_device_globals(const char *program,
                                                  const struct wl_interface *manager_interface,
                                                  struct virtual_device_globals *found)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "%s: cannot connect to the Wayland display\n", program);
        return NULL;
    }
    struct search search = {manager_interface, found};
    /* Cleared before the roundtrip, so a global the compositor never announces is still NULL at
       the check below. */
    found->seat = NULL;
    found->manager = NULL;
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &search);
    /* The registry's first announcements all arrive, and go through announce, before this returns. */
    wl_display_roundtrip(display);
    if (!found->manager || !found->seat) {
        fprintf(stderr, "%s: the compositor offers no %s\n", program, manager_interface->name);
        wl_display_disconnect(display);
        return NULL;
    }
    return display;
}

uint32_t now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* Wraps modulo 2^32 ms, about 49.7 days, as the protocol's 32-bit times do. */
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

int serve_commands(const char *program, struct wl_display *display, send_command_fn send,
                   void *device)
{
    /* Line buffered, so each reply reaches a reader on a pipe as soon as its line is done. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");
    char line[128];
    /* A line longer than 127 characters is read in pieces, and each piece is handled as a command
       of its own; end of input ends the loop with exit code 0. */
    while (fgets(line, sizeof line, stdin)) {
        if (!send(device, line)) {
            printf("error: not a command: %s", line);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "%s: the connection to the compositor broke\n", program);
            return 1;
        }
        printf("ok\n");
    }
    return 0;
}

/* A pointer for the Wayland tests: moves and clicks through the compositor's
 * virtual pointer protocol, as a mouse would, so that the program under test
 * gets real pointer events from the compositor.
 *
 * Usage: kelsor_virtual_pointer WIDTH HEIGHT
 * WIDTH and HEIGHT are the size of the output layout. Commands come one a
 * line on stdin:
 *   move X Y          the pointer to (X, Y) in the layout
 *   press BUTTON      left, middle or right
 *   release BUTTON
 *   wheel STEPS       turns the wheel (negative: away from the user)
 * Each command is answered with "ok" once the compositor has handled it, or
 * with "error: ..." if it cannot be read. */

#include "virtual-pointer-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

/* Linux input event codes of the buttons (linux/input-event-codes.h). */
enum { BTN_LEFT_CODE = 0x110, BTN_RIGHT_CODE = 0x111, BTN_MIDDLE_CODE = 0x112 };

struct globals
{
    struct wl_seat *seat;
    struct zwlr_virtual_pointer_manager_v1 *manager;
};

static void announce(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                     uint32_t version)
{
    struct globals *found = data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !found->seat)
        found->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        found->manager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void withdraw(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {announce, withdraw};

static uint32_t now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static int button_code(const char *name)
{
    if (strcmp(name, "left") == 0)
        return BTN_LEFT_CODE;
    if (strcmp(name, "middle") == 0)
        return BTN_MIDDLE_CODE;
    if (strcmp(name, "right") == 0)
        return BTN_RIGHT_CODE;
    return -1;
}

/* Sends one command's events; 0 if the line is no command. */
static int send_command(struct zwlr_virtual_pointer_v1 *pointer, const char *line, unsigned width,
                        unsigned height)
{
    unsigned x, y;
    int steps;
    char name[16];
    if (sscanf(line, "move %u %u", &x, &y) == 2 && x <= width && y <= height)
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
    else if (sscanf(line, "press %15s", name) == 1 && button_code(name) >= 0)
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), button_code(name), 1);
    else if (sscanf(line, "release %15s", name) == 1 && button_code(name) >= 0)
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), button_code(name), 0);
    else if (sscanf(line, "wheel %d", &steps) == 1 && steps != 0)
        /* One notch of a wheel moves 15 units, as libinput reports it. */
        zwlr_virtual_pointer_v1_axis(pointer, now_ms(), 0, wl_fixed_from_int(15 * steps));
    else
        return 0;
    zwlr_virtual_pointer_v1_frame(pointer);
    return 1;
}

int main(int argc, char **argv)
{
    unsigned width, height;
    if (argc != 3 || sscanf(argv[1], "%u", &width) != 1 || sscanf(argv[2], "%u", &height) != 1 ||
        width == 0 || height == 0) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "%s: cannot connect to the Wayland display\n", argv[0]);
        return 1;
    }
    struct globals found = {NULL, NULL};
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &found);
    wl_display_roundtrip(display);
    if (!found.manager) {
        fprintf(stderr, "%s: the compositor offers no virtual pointers\n", argv[0]);
        return 1;
    }
    struct zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(found.manager, found.seat);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "%s: the compositor refused the pointer\n", argv[0]);
        return 1;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        if (!send_command(pointer, line, width, height)) {
            printf("error: not a command: %s", line);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "%s: the connection to the compositor broke\n", argv[0]);
            return 1;
        }
        printf("ok\n");
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_disconnect(display);
    return 0;
}

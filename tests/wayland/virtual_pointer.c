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
#include "virtual_device.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Linux input event codes of the buttons (linux/input-event-codes.h). */
enum { BTN_LEFT_CODE = 0x110, BTN_RIGHT_CODE = 0x111, BTN_MIDDLE_CODE = 0x112 };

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

struct pointer
{
    struct zwlr_virtual_pointer_v1 *device;
    unsigned width;
    unsigned height;
};

/* Sends one command's events; 0 if the line is no command. */
static int send_command(void *data, const char *line)
{
    const struct pointer *target = data;
    struct zwlr_virtual_pointer_v1 *pointer = target->device;
    const unsigned width = target->width, height = target->height;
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
    struct virtual_device_globals found;
    struct wl_display *display =
        connect_virtual_device_globals(argv[0], &zwlr_virtual_pointer_manager_v1_interface, &found);
    if (!display)
        return 1;
    struct pointer pointer = {
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(found.manager, found.seat), width,
        height};
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "%s: the compositor refused the pointer\n", argv[0]);
        return 1;
    }
    const int code = serve_commands(argv[0], display, send_command, &pointer);
    zwlr_virtual_pointer_v1_destroy(pointer.device);
    wl_display_disconnect(display);
    return code;
}

/* A keyboard for the Wayland tests: presses and releases keys through the
 * compositor's virtual keyboard protocol, each with the time it is sent, as a
 * real keyboard's events carry, so that the program under test gets real key
 * events from the compositor's seat.
 *
 * Usage: kelsor_virtual_keyboard
 * The keymap is xkbcommon's default (rules, model and layout from the
 * XKB_DEFAULT_* variables, else the US layout). Commands come one a line on
 * stdin, keys named as XKB names their symbols (Return, KP_Enter, space):
 *   down KEY
 *   up KEY
 * Each command is answered with "ok" once the compositor has handled it, or
 * with "error: ..." if it cannot be read. */

#include "virtual-keyboard-client-protocol.h"
#include "virtual_device.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

/* wl_keyboard's keymap format and key states. */
enum { KEYMAP_XKB_V1 = 1, KEY_RELEASED = 0, KEY_PRESSED = 1 };
/* XKB numbers keys as the Linux input event codes plus 8. */
enum { EVDEV_OFFSET = 8 };

/* The keymap's text in a file the compositor can map; its size with the
 * terminating zero, or 0. */
static int keymap_file(struct xkb_keymap *keymap, uint32_t *size)
{
    char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return -1;
    size_t length = strlen(text) + 1;
    int fd = memfd_create("kelsor-keymap", MFD_CLOEXEC);
    int written = fd >= 0 && write(fd, text, length) == (ssize_t)length;
    free(text);
    if (!written) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *size = (uint32_t)length;
    return fd;
}

/* The Linux input event code of the key that gives `name` on its first
 * level, or -1. */
static int key_code(struct xkb_keymap *keymap, const char *name)
{
    xkb_keysym_t wanted = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol)
        return -1;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t *symbols;
        int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &symbols);
        if (count == 1 && symbols[0] == wanted && code >= EVDEV_OFFSET)
            return (int)(code - EVDEV_OFFSET);
    }
    return -1;
}

struct keyboard
{
    struct zwp_virtual_keyboard_v1 *device;
    struct xkb_keymap *keymap;
};

/* Sends one command's key event; 0 if the line is no command. */
static int send_command(void *data, const char *line)
{
    const struct keyboard *target = data;
    struct xkb_keymap *keymap = target->keymap;
    char name[64];
    uint32_t state;
    if (sscanf(line, "down %63s", name) == 1)
        state = KEY_PRESSED;
    else if (sscanf(line, "up %63s", name) == 1)
        state = KEY_RELEASED;
    else
        return 0;
    int code = key_code(keymap, name);
    if (code < 0)
        return 0;
    zwp_virtual_keyboard_v1_key(target->device, now_ms(), (uint32_t)code, state);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 1) {
        fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_keymap *keymap =
        context ? xkb_keymap_new_from_names(context, NULL, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    uint32_t keymap_size = 0;
    int keymap_fd = keymap ? keymap_file(keymap, &keymap_size) : -1;
    if (keymap_fd < 0) {
        fprintf(stderr, "%s: cannot make the keymap\n", argv[0]);
        return 1;
    }
    struct virtual_device_globals found;
    struct wl_display *display =
        connect_virtual_device_globals(argv[0], &zwp_virtual_keyboard_manager_v1_interface, &found);
    if (!display)
        return 1;
    struct keyboard keyboard = {
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(found.manager, found.seat), keymap};
    zwp_virtual_keyboard_v1_keymap(keyboard.device, KEYMAP_XKB_V1, keymap_fd, keymap_size);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "%s: the compositor refused the keyboard\n", argv[0]);
        return 1;
    }
    close(keymap_fd);
    const int code = serve_commands(argv[0], display, send_command, &keyboard);
    zwp_virtual_keyboard_v1_destroy(keyboard.device);
    wl_display_disconnect(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return code;
}

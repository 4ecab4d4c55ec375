// A disk service that never finishes an unmount: on the bus at the address
// given as its argument it owns the disk service's name, answers
// ResolveDevice with one filesystem, and takes each Unmount of it without
// ever answering, as a wedged daemon or a drive whose firmware hangs does.
// Says "ready" on stdout once the name is its own, then one line per call.
#include <cstdio>
#include <systemd/sd-bus.h>
#include <vector>

namespace {

constexpr const char *Filesystem = "/org/freedesktop/UDisks2/block_devices/cdrom";

void said(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int resolveDevice(sd_bus_message *call, void *, sd_bus_error *)
{
    said("ResolveDevice");
    return sd_bus_reply_method_return(call, "ao", 1, Filesystem);
}

int unmount(sd_bus_message *call, void *calls, sd_bus_error *)
{
    said("Unmount");
    // Kept, and so never answered, while the service lives.
    static_cast<std::vector<sd_bus_message *> *>(calls)->push_back(sd_bus_message_ref(call));
    return 1;
}

const sd_bus_vtable managerMethods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ResolveDevice", "a{sv}a{sv}", "ao", resolveDevice, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable filesystemMethods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Unmount", "a{sv}", "", unmount, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

int serve(const char *address)
{
    std::vector<sd_bus_message *> unanswered;
    sd_bus *bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
        return 1;
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/UDisks2/Manager",
                                 "org.freedesktop.UDisks2.Manager", managerMethods, nullptr) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, Filesystem, "org.freedesktop.UDisks2.Filesystem",
                                 filesystemMethods, &unanswered) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) < 0)
        return 1;
    said("ready");
    for (;;) {
        const int result = sd_bus_process(bus, nullptr);
        if (result < 0)
            return 1;
        if (result == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hung_disk_service BUS_ADDRESS\n");
        return 2;
    }
    return serve(argv[1]);
}

/*
 * Asks the UDisks2 service on the system D-Bus to unmount a device's filesystem. The device path
 * is first resolved to the service's object through Manager.ResolveDevice, and Filesystem.Unmount
 * is then called on that object with user interaction turned off. A Call holds the connection,
 * error and reply for both calls and releases them however unmount returns; reset clears the first
 * call's error and reply before the second call. Failures become an UnmountOutcome, taken from the
 * D-Bus error name through unmountOutcomeFor, or from the negative errno when no name was set.
 */
#include "mci/UDisks2Service.h"

#include <cerrno>
#include <string>
#include <systemd/sd-bus.h>

namespace mci {
namespace {

constexpr const char *Service = "org.freedesktop.UDisks2";

// Owns a connection and the error and reply of one call on it.
class Call
{
public:
    // Each release accepts the empty values the fields start with, so this works whichever step
    // ended the call.
    ~Call()
    {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }

    // The outcome of a failed call: by the error's name when the bus or the
    // service gave one, else by the local failure.
    UnmountOutcome failure(int result) const
    {
        if (sd_bus_error_is_set(&error))
            return unmountOutcomeFor(error.name);
        // sd-bus returns failures as negative errno values; for example, -ECONNREFUSED when the
        // bus cannot be reached becomes NoService.
        switch (-result) {
        case ENOENT:
        case ECONNREFUSED:
        case ECONNRESET:
        case ENOTCONN:
        case EACCES:
            return UnmountOutcome::NoService;
        default:
            return UnmountOutcome::Failed;
        }
    }

    // Empties the error and the reply so that the second method call can fill them again; without
    // this the first reply's reference would remain held.
    void reset()
    {
        sd_bus_error_free(&error);
        error = SD_BUS_ERROR_NULL;
        // sd_bus_message_unref returns null, which clears the pointer in the same step.
        reply = sd_bus_message_unref(reply);
    }

    sd_bus *bus = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
};

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps at the text's end, so a prefix longer than the text simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// For example, "org.freedesktop.UDisks2.Error.NotMounted" loses its prefix, leaves "NotMounted"
// and counts as Unmounted. Unlisted names in either family, and every other family, give Failed.
UnmountOutcome unmountOutcomeFor(std::string_view errorName)
{
    constexpr std::string_view udisks = "org.freedesktop.UDisks2.Error.";
    constexpr std::string_view bus = "org.freedesktop.DBus.Error.";
    if (startsWith(errorName, udisks)) {
        const std::string_view name = errorName.substr(udisks.size());
        if (name == "NotMounted")
            return UnmountOutcome::Unmounted;
        if (name == "DeviceBusy")
            return UnmountOutcome::InUse;
        if (name == "NotAuthorized" || name == "NotAuthorizedCanObtain" ||
            name == "NotAuthorizedDismissed" || name == "MountedByOtherUser")
            return UnmountOutcome::NotAuthorized;
    } else if (startsWith(errorName, bus)) {
        const std::string_view name = errorName.substr(bus.size());
        if (name == "AccessDenied") // the bus's own policy refused the call
            return UnmountOutcome::NotAuthorized;
        // Nobody owns the name and nothing could be started to own it.
        if (name == "ServiceUnknown" || name == "NameHasNoOwner" || name == "NoServer" ||
            name == "Disconnected" || startsWith(name, "Spawn."))
            return UnmountOutcome::NoService;
    }
    return UnmountOutcome::Failed;
}

UnmountOutcome UDisks2Service::unmount(const std::filesystem::path &device)
{
    Call call;
    int result = sd_bus_open_system(&call.bus);
    if (result < 0)
        return call.failure(result);

    // The device spec dictionary has one entry, "path" of type string, and the options dictionary
    // is empty: the counts 1 and 0 open each dictionary in the variadic arguments.
    result = sd_bus_call_method(call.bus, Service, "/org/freedesktop/UDisks2/Manager",
                                "org.freedesktop.UDisks2.Manager", "ResolveDevice", &call.error,
                                &call.reply, "a{sv}a{sv}", 1, "path", "s", device.c_str(), 0);
    if (result < 0)
        return call.failure(result);

    // The reply is an array of object paths, and only its first entry is used; an empty array
    // makes the read return 0. found points into the reply, so it is copied before reset frees the
    // reply.
    const char *found = nullptr;
    if (sd_bus_message_enter_container(call.reply, 'a', "o") < 0 ||
        sd_bus_message_read(call.reply, "o", &found) <= 0)
        return UnmountOutcome::Failed; // the service does not know the device
    const std::string object = found;
    call.reset();

    // With auth.no_user_interaction set, an unauthorised caller gets a NotAuthorized error instead
    // of a prompt, and failure maps that error to NotAuthorized.
    result = sd_bus_call_method(call.bus, Service, object.c_str(),
                                "org.freedesktop.UDisks2.Filesystem", "Unmount", &call.error,
                                &call.reply, "a{sv}", 1, "auth.no_user_interaction", "b", 1);
    if (result < 0)
        return call.failure(result);
    return UnmountOutcome::Unmounted;
}

} // namespace mci

/*
 * Parses a mount information table into a list of Mount values, each holding a device number and
 * an unescaped mount point. The stream overload reads line by line, and readLine splits each line
 * into whitespace-separated fields. readLine checks the numeric identifiers and the lone "-"
 * separator, decodes the device number with readDeviceNumber and unescapes the mount point. A
 * single malformed line, an unreadable stream or a file that cannot be opened yields nullopt
 * rather than a partial list.
 */
#include "mci/MountTable.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>

namespace mci {
namespace {

std::optional<unsigned> readNumber(std::string_view text)
{
    // Accepts only text made wholly of decimal digits: "12x" stops at 'x' and fails the end check,
    // while a sign, a blank or a value too large for unsigned fails through the error code.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<dev_t> readDeviceNumber(std::string_view text)
{
    // Splits at the first colon, so "8:16" gives major 8 and minor 16, and "8:16:1" fails because
    // its minor text "16:1" is not a plain number.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto major = readNumber(text.substr(0, colon));
    const auto minor = readNumber(text.substr(colon + 1));
    if (!major || !minor)
        return std::nullopt;
    return makedev(*major, *minor);
}

namespace {

// The table writes blanks, tabs, new lines and backslashes in a path as
// three octal digits after a backslash.
std::optional<std::string> unescapePath(std::string_view text)
{
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            path += text[i];
            continue;
        }
        unsigned value = 0;
        // Exactly three octal digits must follow each backslash: "\040" gives 0*64 + 4*8 + 0 = 32,
        // a blank, and a missing or non-octal digit rejects the whole path.
        for (std::size_t digit = i + 1; digit <= i + 3; ++digit) {
            if (digit >= text.size() || text[digit] < '0' || text[digit] > '7')
                return std::nullopt;
            value = value * 8 + static_cast<unsigned>(text[digit] - '0');
        }
        // Three octal digits reach up to 0777 = 511, more than a byte holds.
        if (value > 0xFF)
            return std::nullopt;
        path += static_cast<char>(value);
        // Skips the three digits; the loop's own increment then steps past the last one.
        i += 3;
    }
    return path;
}

// "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS"
std::optional<Mount> readLine(const std::string &line)
{
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options, field;
    // The root and options fields must be present but are not kept.
    if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
        return std::nullopt;
    bool separator = false;
    // Optional fields are skipped up to a field that is exactly "-"; the type, source and
    // super-options after it are not read.
    while (!separator && fields >> field)
        separator = field == "-";
    if (!separator || !readNumber(id) || !readNumber(parent))
        return std::nullopt;

    const auto number = readDeviceNumber(device);
    auto point = unescapePath(mountPoint);
    if (!number || !point)
        return std::nullopt;
    return Mount{*number, std::move(*point)};
}

} // namespace

std::optional<std::vector<Mount>> readMountTable(std::istream &mountInfo)
{
    std::vector<Mount> mounts;
    std::string line;
    // Each line must parse, an empty one included, or the whole table is refused.
    while (std::getline(mountInfo, line)) {
        auto mount = readLine(line);
        if (!mount)
            return std::nullopt;
        mounts.push_back(std::move(*mount));
    }
    // getline ends both at end of input and on a read error; only bad() marks the read error.
    if (mountInfo.bad())
        return std::nullopt;
    return mounts;
}

std::optional<std::vector<Mount>> readMountTable(const std::filesystem::path &mountInfo)
{
    std::ifstream file(mountInfo);
    if (!file)
        return std::nullopt;
    return readMountTable(file);
}

} // namespace mci

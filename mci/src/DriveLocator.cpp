#include "mci/DriveLocator.h"

#include <charconv>
#include <string>
#include <system_error>

namespace mci {
namespace {

// The number N of a name "srN", or nothing for any other name.
std::optional<unsigned long> scsiCdromNumber(const std::string &name)
{
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0)
        return std::nullopt;
    unsigned long number = 0;
    const char *first = name.data() + 2;
    const char *last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

std::optional<unsigned long> lowestScsiCdrom(const std::filesystem::path &sysBlock)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(sysBlock, error);
    std::optional<unsigned long> lowest;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto number = scsiCdromNumber(entries->path().filename().string());
        if (number && (!lowest || *number < *lowest))
            lowest = number;
    }
    return lowest;
}

} // namespace

std::optional<std::filesystem::path> findDefaultDrive(const DriveRoots &roots)
{
    std::error_code error;
    const std::filesystem::path link = roots.dev / "cdrom";
    if (std::filesystem::exists(link, error))
        return link;

    const auto number = lowestScsiCdrom(roots.sysBlock);
    if (!number)
        return std::nullopt;
    return roots.dev / ("sr" + std::to_string(*number));
}

} // namespace mci

/*
 * Tests the reader for the kernel's mountinfo format and the "major:minor" device-number parser.
 * Text tables go through read, which wraps them in a stream, and files go through the path
 * overload of readMountTable. A table is all or nothing: one line that cannot be read turns the
 * whole result into nullopt, while an empty input gives an empty table.
 */
#include "mci/MountTable.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/sysmacros.h>

namespace {

// Feeds text to the stream overload; the path overload is tested further down.
std::optional<std::vector<mci::Mount>> read(const std::string &text)
{
    std::istringstream stream(text);
    return mci::readMountTable(stream);
}

// The third field gives the device and the fifth the mount point, whatever number of optional
// fields comes before the "-".
TEST(MountTable, ReadsDeviceNumbersAndMountPoints)
{
    const auto table =
        read("22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
             // No optional fields before the separator.
             "40 22 11:0 / /media/user/KELSOR ro,nosuid - iso9660 /dev/sr0 ro,uid=1000\n"
             // Several optional fields; a root that is not "/" (a bind mount).
             "41 22 259:3 /sub /mnt/bound rw shared:7 master:2 - ext4 /dev/nvme0n1p1 rw\n");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 3u);
    EXPECT_EQ((*table)[1].device, makedev(11, 0));
    EXPECT_EQ((*table)[1].mountPoint, "/media/user/KELSOR");
    EXPECT_EQ((*table)[2].device, makedev(259, 3));
    EXPECT_EQ((*table)[2].mountPoint, "/mnt/bound");
}

// Each backslash with three octal digits becomes one character, as the expected text shows: a
// space, a tab, a backslash and a newline.
TEST(MountTable, UnescapesOctalCharactersInMountPoints)
{
    const auto table =
        read("40 22 11:0 / /media/my\\040disc\\011x\\134y\\012z ro - iso9660 /dev/sr0 ro\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at(0).mountPoint, "/media/my disc\tx\\y\nz");
}

// An empty table and a table that could not be read are kept apart: the first is an empty vector,
// the second nullopt.
TEST(MountTable, EmptyTableHasNoMounts)
{
    const auto table = read("");
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->empty());
}

TEST(MountTable, AnUnreadableLineSpoilsTheWholeTable)
{
    // A mount that cannot be read could be the drive's.
    for (const char *line : {
             "40 22 11:0 / /mnt ro iso9660 /dev/sr0 ro\n",      // no separator
             "40 22 11-0 / /mnt ro - iso9660 /dev/sr0 ro\n",    // no colon
             "40 22 11:x / /mnt ro - iso9660 /dev/sr0 ro\n",    // minor not a number
             "40 22 :0 / /mnt ro - iso9660 /dev/sr0 ro\n",      // no major
             "40 22 11:0 / /mnt\\04 ro - iso9660 /dev/sr0 ro",  // escape cut short
             "40 22 11:0 / /mnt\\089 ro - iso9660 /dev/sr0 ro", // not octal
             "40 22 11:0 /\n",                                  // cut short
             "x 22 11:0 / /mnt ro - iso9660 /dev/sr0 ro\n",     // no mount id
         }) {
        // A good line comes first, so the check proves that the bad line spoils lines already
        // read.
        EXPECT_EQ(read(std::string("22 1 0:21 / /proc rw - proc proc rw\n") + line), std::nullopt)
            << line;
    }
}

TEST(MountTable, MissingFileIsNoTable)
{
    // A file that cannot be opened gives nullopt, like a line that cannot be read.
    EXPECT_EQ(mci::readMountTable(std::filesystem::path("/nonexistent/mountinfo")), std::nullopt);
}

TEST(MountTable, ReadsTheKernelsOwnTable)
{
    // Reads this process's real table; the only check is that it is not empty.
    const auto table = mci::readMountTable(std::filesystem::path("/proc/self/mountinfo"));
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->empty());
}

TEST(MountTable, DeviceNumbers)
{
    EXPECT_EQ(mci::readDeviceNumber("11:0"), makedev(11, 0));
    // 1048575 is 2^20 − 1, the largest 20-bit minor, so wide minors must survive.
    EXPECT_EQ(mci::readDeviceNumber("259:1048575"), makedev(259, 1048575));
    // The whole text must be exactly two unsigned numbers around one colon: no trailing space,
    // sign, missing side or extra colon.
    for (const char *bad : {"", ":", "11", "11:", ":0", "a:0", "11:0 ", "-1:0", "11:0:1"})
        EXPECT_EQ(mci::readDeviceNumber(bad), std::nullopt) << bad;
}

} // namespace

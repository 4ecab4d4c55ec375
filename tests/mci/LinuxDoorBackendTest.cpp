/*
 * Tests how the Linux backend finds a drive and which paths it refuses, using a fake device tree
 * in a temporary folder. DeviceTree builds private dev and sys/class/block folders and checks that
 * findDefaultDrive and LinuxDoorBackend::moveDoor answer NoDrive when nothing fits and NotADrive
 * for a file, a folder or a character device. DevBlockTree builds sys/dev/block with number-named
 * links and checks how driveHasLeft reads a link and its SCSI state file. Each fixture hands its
 * folders to the code under test through mci::DriveRoots.
 */
#include "TemporaryTree.h"

#include "mci/DriveLocator.h"
#include "mci/LinuxDoorBackend.h"
#include "mci/MciError.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// A private /dev and /sys/class/block in a temporary folder.
class DeviceTree : public TemporaryTree
{
protected:
    // The base SetUp runs first because it creates root, which both folders are built under.
    void SetUp() override
    {
        TemporaryTree::SetUp();
        fs::create_directories(roots().dev);
        fs::create_directories(roots().sysBlock);
    }

    // Built fresh from root on each call, with dev as the first member and sysBlock as the second.
    mci::DriveRoots roots() const { return {root / "dev", root / "sys/class/block"}; }

    // Lists a name only; it creates no node under dev, which ListedDriveWithoutDeviceNodeIsNoDrive
    // relies on.
    void addSysBlock(const std::string &name) const
    {
        fs::create_directory(roots().sysBlock / name);
    }
    void addRegularFile(const fs::path &path) const { std::ofstream(path) << "not a drive"; }
};

// A disk and a loop device are listed, and neither counts as a drive, for the finder or for
// moveDoor.
TEST_F(DeviceTree, NoDriveAtAll)
{
    addSysBlock("sda");
    addSysBlock("loop0");
    EXPECT_EQ(mci::findDefaultDrive(roots()), std::nullopt);
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Open), mci::NoDrive);
}

// With the whole listing folder gone, moveDoor still answers with the NoDrive code instead of
// failing.
TEST_F(DeviceTree, MissingSysBlockFolderMeansNoDrive)
{
    fs::remove_all(roots().sysBlock);
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Close), mci::NoDrive);
}

// The cdrom link is chosen over a listed sr0, and the result is the link's own path, not its
// target sr1.
TEST_F(DeviceTree, CdromLinkWins)
{
    addSysBlock("sr0");
    fs::create_symlink("sr1", roots().dev / "cdrom");
    addRegularFile(roots().dev / "sr1");
    EXPECT_EQ(mci::findDefaultDrive(roots()), roots().dev / "cdrom");
}

// Only "sr" followed by digits counts, and numbers are compared as numbers: sr2 beats sr10, which
// text order would put first.
TEST_F(DeviceTree, LowestScsiCdromNumberIsChosenNumerically)
{
    for (const char *name : {"sr10", "sr2", "sda", "sr", "srx", "sr3a", "sr02x"})
        addSysBlock(name);
    EXPECT_EQ(mci::findDefaultDrive(roots()), roots().dev / "sr2");
}

// A cdrom link to a missing target is passed over for the next candidate.
TEST_F(DeviceTree, DanglingCdromLinkFallsBackToScsiCdrom)
{
    fs::create_symlink("nowhere", roots().dev / "cdrom");
    addSysBlock("sr4");
    EXPECT_EQ(mci::findDefaultDrive(roots()), roots().dev / "sr4");
}

// sr0 is listed, but without a dev/sr0 node there is nothing to open.
TEST_F(DeviceTree, ListedDriveWithoutDeviceNodeIsNoDrive)
{
    addSysBlock("sr0");
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Open), mci::NoDrive);
}

TEST_F(DeviceTree, RegularFileIsRefusedBeforeAnyIoctl)
{
    // An ioctl on a regular file would fail with ENOTTY, a DriveError: NotADrive
    // shows that the file type was checked first.
    addRegularFile(roots().dev / "cdrom");
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Open), mci::NotADrive);
}

// An absolute link out of the tree to a character device, which is still not accepted as a drive.
TEST_F(DeviceTree, CharacterDeviceIsRefused)
{
    fs::create_symlink("/dev/null", roots().dev / "cdrom");
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Close), mci::NotADrive);
}

TEST_F(DeviceTree, FolderIsRefused)
{
    fs::create_directory(roots().dev / "cdrom");
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Close), mci::NotADrive);
}

// A private /sys/dev/block, where sysfs lists block devices by number.
class DevBlockTree : public TemporaryTree
{
protected:
    // Only sysDevBlock is set; the other roots keep their defaults.
    mci::DriveRoots roots() const
    {
        mci::DriveRoots roots;
        roots.sysDevBlock = root / "sys/dev/block";
        return roots;
    }
    // The drive sr0 (11:0), listed the way sysfs lists it: a link to its device's folder.
    fs::path addSr0() const
    {
        const fs::path device = root / "sys/devices/scsi/block/sr0";
        fs::create_directories(device / "device");
        fs::create_directories(roots().sysDevBlock);
        // The link's name is "major:minor", and its target is the device folder, which is returned
        // so that tests can write device/state.
        fs::create_directory_symlink(device, roots().sysDevBlock / "11:0");
        return device;
    }
    // Matches the "11:0" link that addSr0 makes.
    const dev_t sr0 = makedev(11, 0);
};

TEST_F(DevBlockTree, DriveListedByNumberHasNotLeft)
{
    std::ofstream(addSr0() / "device/state") << "running\n";
    EXPECT_FALSE(mci::driveHasLeft(sr0, roots()));
}

// A missing state file does not count as leaving.
TEST_F(DevBlockTree, DriveWithoutScsiStateHasNotLeft)
{
    addSr0();
    EXPECT_FALSE(mci::driveHasLeft(sr0, roots()));
}

// A number with no link has left, and so does a dangling link.
TEST_F(DevBlockTree, DriveNoLongerListedHasLeft)
{
    addSr0();
    EXPECT_TRUE(mci::driveHasLeft(makedev(11, 1), roots()));
    fs::remove_all(root / "sys/devices"); // the link left dangling, as while sysfs takes it away
    EXPECT_TRUE(mci::driveHasLeft(sr0, roots()));
}

// Both states count as leaving; each pass overwrites the same state file.
TEST_F(DevBlockTree, DriveOnTheWayOutHasLeft)
{
    const fs::path device = addSr0();
    for (const char *state : {"cancel", "deleted"}) {
        std::ofstream(device / "device/state") << state << "\n";
        EXPECT_TRUE(mci::driveHasLeft(sr0, roots())) << state;
    }
}

// With no sys/dev/block folder at all, the drive is taken to be present.
TEST_F(DevBlockTree, NoSysfsToTellSaysTheDriveIsThere)
{
    EXPECT_FALSE(mci::driveHasLeft(sr0, roots()));
}

} // namespace

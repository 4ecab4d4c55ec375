#include "TemporaryTree.h"

#include "mci/DriveLocator.h"
#include "mci/LinuxDoorBackend.h"
#include "mci/MciError.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private /dev and /sys/class/block in a temporary folder.
class DeviceTree : public TemporaryTree
{
protected:
    void SetUp() override
    {
        TemporaryTree::SetUp();
        fs::create_directories(roots().dev);
        fs::create_directories(roots().sysBlock);
    }

    mci::DriveRoots roots() const { return {root / "dev", root / "sys/class/block"}; }

    void addSysBlock(const std::string &name) const
    {
        fs::create_directory(roots().sysBlock / name);
    }
    void addRegularFile(const fs::path &path) const { std::ofstream(path) << "not a drive"; }
};

TEST_F(DeviceTree, NoDriveAtAll)
{
    addSysBlock("sda");
    addSysBlock("loop0");
    EXPECT_EQ(mci::findDefaultDrive(roots()), std::nullopt);
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Open), mci::NoDrive);
}

TEST_F(DeviceTree, MissingSysBlockFolderMeansNoDrive)
{
    fs::remove_all(roots().sysBlock);
    EXPECT_EQ(mci::LinuxDoorBackend(roots()).moveDoor(mci::DoorAction::Close), mci::NoDrive);
}

TEST_F(DeviceTree, CdromLinkWins)
{
    addSysBlock("sr0");
    fs::create_symlink("sr1", roots().dev / "cdrom");
    addRegularFile(roots().dev / "sr1");
    EXPECT_EQ(mci::findDefaultDrive(roots()), roots().dev / "cdrom");
}

TEST_F(DeviceTree, LowestScsiCdromNumberIsChosenNumerically)
{
    for (const char *name : {"sr10", "sr2", "sda", "sr", "srx", "sr3a", "sr02x"})
        addSysBlock(name);
    EXPECT_EQ(mci::findDefaultDrive(roots()), roots().dev / "sr2");
}

TEST_F(DeviceTree, DanglingCdromLinkFallsBackToScsiCdrom)
{
    fs::create_symlink("nowhere", roots().dev / "cdrom");
    addSysBlock("sr4");
    EXPECT_EQ(mci::findDefaultDrive(roots()), roots().dev / "sr4");
}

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

} // namespace

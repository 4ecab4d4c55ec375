/*
 * Tests the steps that find and unmount what is mounted from a drive. mountsOfDrive matches mount
 * table entries to the drive's block devices by device number and lists the newest first.
 * unmountAll asks a DiskService for each mount in turn and turns the first failure into an error
 * code. unmountOutcomeFor maps UDisks2 and D-Bus error names to outcomes. driveAndPartitions reads
 * a fake sysfs tree built under a temporary directory to find the drive's node and its partitions.
 */
#include "TemporaryTree.h"

#include "mci/DriveMounts.h"
#include "mci/MciError.h"
#include "mci/UDisks2Service.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using mci::UnmountOutcome;

namespace {

// Answers each unmount from a list, and records which devices it was asked for.
class ScriptedDiskService : public mci::DiskService
{
public:
    // Devices without a scripted answer unmount. Every request is recorded in order, so a test can
    // see where unmountAll stopped.
    UnmountOutcome unmount(const fs::path &device) override
    {
        asked.push_back(device);
        auto answer = answers.find(device);
        return answer == answers.end() ? UnmountOutcome::Unmounted : answer->second;
    }

    std::map<fs::path, UnmountOutcome> answers;
    std::vector<fs::path> asked;
};

const dev_t Sr0 = makedev(11, 0);
const dev_t Sr0Part = makedev(259, 4);
// Only these numbers matter to the matching. Sr0Part has a different major from Sr0, so a
// partition is found by its own number, not by sharing the drive's.
const dev_t Other = makedev(8, 1);

TEST(DriveMounts, MatchesByDeviceNumberNewestFirst)
{
    // Names play no part: the table may name the disc by any link to it.
    const std::vector<mci::Mount> table{
        {makedev(0, 21), "/proc"}, {Sr0, "/media/a"},        {Other, "/"},
        {Sr0Part, "/media/b"},     {Sr0, "/media/a/on-top"},
    };
    // Each match reports the node listed here for its number, whatever name the table used.
    const std::vector<mci::BlockDevice> drive{{Sr0, "/dev/sr0"}, {Sr0Part, "/dev/sr0p1"}};

    // The table lists older mounts first, so reversing it puts the mount stacked on /media/a ahead
    // of the one beneath it, in the order they can come off.
    const auto mounts = mci::mountsOfDrive(table, drive);
    // /proc and / carry other numbers, leaving three of the five entries.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/a/on-top");
    EXPECT_EQ(mounts[0].node, "/dev/sr0");
    EXPECT_EQ(mounts[1].mountPoint, "/media/b");
    EXPECT_EQ(mounts[1].node, "/dev/sr0p1");
    EXPECT_EQ(mounts[2].mountPoint, "/media/a");
}

TEST(DriveMounts, NothingOfTheDriveMounted)
{
    const std::vector<mci::Mount> table{{Other, "/"}, {makedev(11, 1), "/media/sr1"}};
    // 11:1 differs from Sr0 only in its minor number and still must not match.
    EXPECT_TRUE(mci::mountsOfDrive(table, {{Sr0, "/dev/sr0"}}).empty());
}

TEST(DriveMounts, UnmountsEachAndStopsAtTheFirstRefusal)
{
    struct Case
    {
        UnmountOutcome second; // how the service answers for the second mount
        std::uint32_t code;
    };
    // Only the second of three mounts is scripted. Any outcome but Unmounted stops there, so
    // /dev/c is never asked.
    for (const Case &c : {Case{UnmountOutcome::Unmounted, mci::Success},
                          Case{UnmountOutcome::InUse, mci::DiscInUse},
                          Case{UnmountOutcome::NotAuthorized, mci::NotAuthorized},
                          Case{UnmountOutcome::NoService, mci::NoDiskService},
                          Case{UnmountOutcome::Failed, mci::UnmountFailed}}) {
        ScriptedDiskService disks;
        disks.answers["/dev/b"] = c.second;
        const std::vector<mci::DriveMount> mounts{
            {"/dev/a", "/media/a"}, {"/dev/b", "/media/b"}, {"/dev/c", "/media/c"}};
        EXPECT_EQ(mci::unmountAll(mounts, disks), c.code);
        const std::vector<fs::path> all{"/dev/a", "/dev/b", "/dev/c"};
        const std::vector<fs::path> stopped{"/dev/a", "/dev/b"};
        EXPECT_EQ(disks.asked, c.code == mci::Success ? all : stopped);
    }
}

TEST(DriveMounts, NothingMountedAsksTheServiceNothing)
{
    ScriptedDiskService disks;
    // An empty list is Success without a single call to the service.
    EXPECT_EQ(mci::unmountAll({}, disks), mci::Success);
    EXPECT_TRUE(disks.asked.empty());
}

TEST(UDisks2Service, ErrorNames)
{
    // NotMounted counts as Unmounted, since the disc is already off. Any name outside these
    // groups, including a longer name that merely starts with a known one, gives Failed.
    const std::map<std::string, UnmountOutcome> outcomes{
        {"org.freedesktop.UDisks2.Error.DeviceBusy", UnmountOutcome::InUse},
        {"org.freedesktop.UDisks2.Error.NotMounted", UnmountOutcome::Unmounted},
        {"org.freedesktop.UDisks2.Error.NotAuthorized", UnmountOutcome::NotAuthorized},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", UnmountOutcome::NotAuthorized},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", UnmountOutcome::NotAuthorized},
        {"org.freedesktop.UDisks2.Error.MountedByOtherUser", UnmountOutcome::NotAuthorized},
        {"org.freedesktop.DBus.Error.AccessDenied", UnmountOutcome::NotAuthorized},
        {"org.freedesktop.DBus.Error.ServiceUnknown", UnmountOutcome::NoService},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", UnmountOutcome::NoService},
        {"org.freedesktop.DBus.Error.NoServer", UnmountOutcome::NoService},
        {"org.freedesktop.DBus.Error.Disconnected", UnmountOutcome::NoService},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", UnmountOutcome::NoService},
        {"org.freedesktop.UDisks2.Error.Failed", UnmountOutcome::Failed},
        {"org.freedesktop.UDisks2.Error.AlreadyUnmounting", UnmountOutcome::Failed},
        {"org.freedesktop.UDisks2.Error.Timedout", UnmountOutcome::Failed},
        {"org.freedesktop.DBus.Error.NoReply", UnmountOutcome::Failed},
        {"org.freedesktop.DBus.Error.UnknownMethod", UnmountOutcome::Failed},
        // Only whole names count.
        {"org.freedesktop.UDisks2.Error.DeviceBusyish", UnmountOutcome::Failed},
        {"DeviceBusy", UnmountOutcome::Failed},
        {"", UnmountOutcome::Failed},
    };
    for (const auto &[name, outcome] : outcomes)
        EXPECT_EQ(mci::unmountOutcomeFor(name), outcome) << name;
}

// A sysfs tree with a drive, a partition of it, and a device beside it.
class SysfsTree : public TemporaryTree
{
protected:
    void SetUp() override
    {
        TemporaryTree::SetUp();
        // Points every lookup into the temporary tree: a dev folder for nodes, the sysfs block
        // class and dev/block folders, and a mountinfo path.
        roots = {root / "dev", root / "sys/class/block", root / "sys/dev/block",
                 root / "mountinfo"};
        fs::create_directories(roots.sysDevBlock);
    }

    // Writes the files a sysfs block device folder holds: dev with major:minor, uevent with its
    // name and type, and partition for a partition. It then links the folder from sys/dev/block
    // under its number, so the device can be found by number.
    fs::path addDevice(const fs::path &folder, const std::string &name, const std::string &number,
                       bool partition = false) const
    {
        fs::create_directories(folder);
        std::ofstream(folder / "dev") << number << "\n";
        std::ofstream(folder / "uevent") << "MAJOR=0\nDEVNAME=" << name << "\nDEVTYPE=disk\n";
        if (partition)
            std::ofstream(folder / "partition") << "1\n";
        fs::create_directory_symlink(folder, roots.sysDevBlock / number);
        return folder;
    }

    mci::DriveRoots roots;
};

TEST_F(SysfsTree, DriveAndItsPartitionsByKernelName)
{
    const auto drive = addDevice(root / "devices/ata1/block/sr0", "sr0", "11:0");
    addDevice(drive / "sr0p1", "sr0p1", "259:4", true);
    // queue is a plain folder without a dev file, so it must not be taken for a partition.
    fs::create_directory(drive / "queue"); // not a partition
    // sda lies beside the drive rather than inside it, so it must not be listed.
    addDevice(root / "devices/ata2/block/sda", "sda", "8:0");

    // Because sysfs knows 11:0, the nodes come from the uevent names under roots.dev, not from the
    // cdrom path passed in.
    const auto devices = mci::driveAndPartitions(Sr0, root / "dev/cdrom", roots);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].number, Sr0);
    EXPECT_EQ(devices[0].node, roots.dev / "sr0");
    EXPECT_EQ(devices[1].number, Sr0Part);
    EXPECT_EQ(devices[1].node, roots.dev / "sr0p1");
}

TEST_F(SysfsTree, DriveUnknownToSysfsIsTheDriveAloneByItsResolvedName)
{
    // No sysfs folder exists for 11:0, so the drive is taken alone, with the canonical target of
    // the cdrom link as its node.
    fs::create_directories(roots.dev);
    std::ofstream(roots.dev / "sr3") << "";
    fs::create_symlink("sr3", roots.dev / "cdrom");
    const auto devices = mci::driveAndPartitions(Sr0, roots.dev / "cdrom", roots);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].number, Sr0);
    EXPECT_EQ(devices[0].node, fs::canonical(roots.dev / "sr3"));
}

} // namespace

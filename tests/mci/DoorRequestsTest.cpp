#include "mci/DoorRequests.h"
#include "mci/MciError.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

// A request's answer: the value the kernel returns, and errno with it.
struct Reply
{
    int result;
    int error = 0;
};

const Reply Done{0};
// What the drive says to a request that its locked door forbids: the SCSI
// status "check condition".
const Reply DriveRefuses{0x02};
// The SCSI results of a request that never reached the drive: "no
// connection" (a USB drive pulled out), "bad target" (a SATA or virtual SCSI
// drive unplugged) and "error" (a drive being removed, or any other trouble).
const Reply NoConnection{0x01 << 16};
const Reply BadTarget{0x04 << 16};
const Reply TransportError{0x07 << 16};
Reply failsWith(int error)
{
    return {-1, error};
}

// Answers each request from its script, in order (beyond it, "done"), and
// records the requests made.
class ScriptedDrive : public mci::DoorRequests
{
public:
    int unlock() override { return answer("unlock", unlocks); }
    int eject() override { return answer("eject", ejects); }
    int closeTray() override { return answer("close", closes); }
    bool driveGone() override { return gone; }
    bool mounted() override { return isMounted; }
    void pause(std::chrono::milliseconds time) override
    {
        requests += " pause";
        paused += time;
    }

    std::deque<Reply> unlocks, ejects, closes;
    bool gone = false;
    bool isMounted = false;
    std::string requests;
    std::chrono::milliseconds paused{0};

private:
    int answer(const char *request, std::deque<Reply> &script)
    {
        requests += requests.empty() ? request : std::string(" ") + request;
        const Reply reply = script.empty() ? Done : script.front();
        if (!script.empty())
            script.pop_front();
        errno = reply.error;
        return reply.result;
    }
};

// How the drive stands when a request fails.
enum class Drive { There, Gone, MountedSince };

struct OpenCase
{
    std::deque<Reply> unlocks, ejects;
    Drive drive;
    std::uint32_t code;
    const char *requests;
};

TEST(DoorRequests, Open)
{
    using mci::DriveBusy, mci::DriveError, mci::NoDrive, mci::Success, mci::UnlockRefused;
    const OpenCase cases[] = {
        {{}, {}, Drive::There, Success, "unlock eject"},
        // A lock between the release and the eject, as udev's for a new disc:
        // released once more, and only once.
        {{}, {DriveRefuses}, Drive::There, Success, "unlock eject unlock eject"},
        {{}, {DriveRefuses, DriveRefuses}, Drive::There, DriveBusy, "unlock eject unlock eject"},
        {{Done, DriveRefuses}, {DriveRefuses}, Drive::There, UnlockRefused, "unlock eject unlock"},
        // A disc mounted since the release keeps the door locked.
        {{}, {DriveRefuses}, Drive::MountedSince, DriveBusy, "unlock eject"},
        // The kernel's own refusals, and other failures, are no lock of the drive's.
        {{}, {failsWith(EBUSY)}, Drive::There, DriveBusy, "unlock eject"},
        {{}, {failsWith(EIO)}, Drive::There, DriveError, "unlock eject"},
        {{}, {TransportError}, Drive::There, DriveBusy, "unlock eject"},
        // Others who have the drive open for a moment, as udev and the disk
        // service for a new disc, keep the kernel from releasing the lock: it
        // is asked again until they let go.
        {{failsWith(EBUSY), failsWith(EBUSY), Done},
         {},
         Drive::There,
         Success,
         "unlock pause unlock pause unlock eject"},
        {{Done, failsWith(EBUSY), Done},
         {DriveRefuses},
         Drive::There,
         Success,
         "unlock eject unlock pause unlock eject"},
        {{DriveRefuses}, {}, Drive::There, UnlockRefused, "unlock"},
        {{TransportError}, {}, Drive::There, UnlockRefused, "unlock"},
        {{failsWith(EPERM)}, {}, Drive::There, mci::AccessDenied, "unlock"},
        // A drive without a lock.
        {{failsWith(ENOTTY)}, {}, Drive::There, Success, "unlock eject"},
        // The drive pulled out during the call: the release fails...
        {{NoConnection}, {}, Drive::There, NoDrive, "unlock"},
        {{BadTarget}, {}, Drive::There, NoDrive, "unlock"},
        {{failsWith(ENODEV)}, {}, Drive::There, NoDrive, "unlock"},
        {{TransportError}, {}, Drive::Gone, NoDrive, "unlock"},
        {{DriveRefuses}, {}, Drive::Gone, NoDrive, "unlock"},
        {{failsWith(EBUSY), failsWith(ENODEV)}, {}, Drive::There, NoDrive, "unlock pause unlock"},
        // ... or the eject does.
        {{}, {NoConnection}, Drive::There, NoDrive, "unlock eject"},
        {{}, {BadTarget}, Drive::There, NoDrive, "unlock eject"},
        {{}, {DriveRefuses}, Drive::Gone, NoDrive, "unlock eject"},
        {{}, {failsWith(EIO)}, Drive::Gone, NoDrive, "unlock eject"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const OpenCase &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        ScriptedDrive drive;
        drive.unlocks = c.unlocks;
        drive.ejects = c.ejects;
        drive.gone = c.drive == Drive::Gone;
        drive.isMounted = c.drive == Drive::MountedSince;
        EXPECT_EQ(mci::openDoor(drive), c.code);
        EXPECT_EQ(drive.requests, c.requests);
    }
}

TEST(DoorRequests, AProgramThatKeepsTheDriveOpenKeepsTheRefusalAfterAFewSeconds)
{
    ScriptedDrive drive;
    drive.unlocks.assign(1000, failsWith(EBUSY));
    EXPECT_EQ(mci::openDoor(drive), mci::UnlockRefused);
    EXPECT_EQ(drive.requests.find("eject"), std::string::npos);
    EXPECT_GE(drive.paused, std::chrono::seconds(3));
    EXPECT_LE(drive.paused, std::chrono::seconds(10));
}

struct CloseCase
{
    const char *what;
    Reply reply;
    bool gone;
    std::uint32_t code;
};

TEST(DoorRequests, CloseIsAskedOnceWithoutTheLock)
{
    const CloseCase cases[] = {
        {"closed", Done, false, mci::Success},
        {"refused by the drive", DriveRefuses, false, mci::DriveBusy},
        {"failed", failsWith(EIO), false, mci::DriveError},
        {"no connection", NoConnection, false, mci::NoDrive},
        {"no target", BadTarget, false, mci::NoDrive},
        {"refused, the drive gone", DriveRefuses, true, mci::NoDrive},
        {"failed, the drive gone", failsWith(EIO), true, mci::NoDrive},
        {"no device", failsWith(ENXIO), false, mci::NoDrive},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDrive drive;
        drive.closes = {c.reply};
        drive.gone = c.gone;
        EXPECT_EQ(mci::closeDoor(drive), c.code);
        EXPECT_EQ(drive.requests, "close");
    }
}

} // namespace

#include "mci/DoorRequests.h"
#include "mci/MciError.h"

#include <cerrno>
#include <deque>
#include <gtest/gtest.h>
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
// connection" (a USB drive pulled out) and "error" (a drive being removed).
const Reply NoConnection{0x01 << 16};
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

    std::deque<Reply> unlocks, ejects, closes;
    bool gone = false;
    bool isMounted = false;
    std::string requests;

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

struct OpenCase
{
    const char *what;
    std::deque<Reply> unlocks, ejects;
    bool gone, mounted;
    std::uint32_t code;
    const char *requests;
};

TEST(DoorRequests, Open)
{
    const OpenCase cases[] = {
        {"released and ejected", {}, {}, false, false, mci::Success, "unlock eject"},
        {"a lock between release and eject, as udev's for a new disc, is released once more",
         {},
         {DriveRefuses},
         false,
         false,
         mci::Success,
         "unlock eject unlock eject"},
        {"a drive that refuses again keeps its refusal",
         {},
         {DriveRefuses, DriveRefuses},
         false,
         false,
         mci::DriveBusy,
         "unlock eject unlock eject"},
        {"a disc mounted since the release keeps the door locked",
         {},
         {DriveRefuses},
         false,
         true,
         mci::DriveBusy,
         "unlock eject"},
        {"the second release refused",
         {Done, failsWith(EBUSY)},
         {DriveRefuses},
         false,
         false,
         mci::UnlockRefused,
         "unlock eject unlock"},
        {"the kernel's busy for the eject is no lock of the drive's",
         {},
         {failsWith(EBUSY)},
         false,
         false,
         mci::DriveBusy,
         "unlock eject"},
        {"the release refused by the kernel",
         {failsWith(EBUSY)},
         {},
         false,
         false,
         mci::UnlockRefused,
         "unlock"},
        {"the release refused by the drive",
         {DriveRefuses},
         {},
         false,
         false,
         mci::UnlockRefused,
         "unlock"},
        {"a drive without a lock",
         {failsWith(ENOTTY)},
         {},
         false,
         false,
         mci::Success,
         "unlock eject"},
        {"an eject that fails otherwise",
         {},
         {failsWith(EIO)},
         false,
         false,
         mci::DriveError,
         "unlock eject"},
        // The drive pulled out during the call.
        {"the release finds no connection",
         {NoConnection},
         {},
         false,
         false,
         mci::NoDrive,
         "unlock"},
        {"the release fails while the drive is removed",
         {TransportError},
         {},
         true,
         false,
         mci::NoDrive,
         "unlock"},
        {"the release refused, the drive gone",
         {DriveRefuses},
         {},
         true,
         false,
         mci::NoDrive,
         "unlock"},
        {"the release busy, the drive gone",
         {failsWith(EBUSY)},
         {},
         true,
         false,
         mci::NoDrive,
         "unlock"},
        {"the release finds no device",
         {failsWith(ENODEV)},
         {},
         false,
         false,
         mci::NoDrive,
         "unlock"},
        {"the eject finds no connection",
         {},
         {NoConnection},
         false,
         false,
         mci::NoDrive,
         "unlock eject"},
        {"the eject refused, the drive gone",
         {},
         {DriveRefuses},
         true,
         false,
         mci::NoDrive,
         "unlock eject"},
        {"the eject fails, the drive gone",
         {},
         {failsWith(EIO)},
         true,
         false,
         mci::NoDrive,
         "unlock eject"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDrive drive;
        drive.unlocks = c.unlocks;
        drive.ejects = c.ejects;
        drive.gone = c.gone;
        drive.isMounted = c.mounted;
        EXPECT_EQ(mci::openDoor(drive), c.code);
        EXPECT_EQ(drive.requests, c.requests);
    }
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

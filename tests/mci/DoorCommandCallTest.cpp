// The call's front half, as the queue carries it out: the return buffer, the
// reading of the command, and what reaches the drive.

#include "RecordingBackend.h"

#include "mci/DoorCommandQueue.h"
#include "mci/MciError.h"

#include <array>
#include <gtest/gtest.h>

using mci::DoorAction;

namespace {

// Each command here ends in wait, so send blocks until the drive has acted and returns the
// backend's code. Without wait, the queue answers Success at once.
TEST(DoorCommandCall, HandsTheActionToTheBackendAndReturnsItsCodeWhenWaitedFor)
{
    RecordingBackend drive;
    mci::DoorCommandQueue queue(drive);
    drive.answer = mci::DriveBusy;
    EXPECT_EQ(queue.send(u"Set CDaudio Door Open wait", nullptr, 0), mci::DriveBusy);
    drive.answer = mci::Success;
    EXPECT_EQ(queue.send(u"Set CDaudio Door Closed wait", nullptr, 0), mci::Success);
    EXPECT_EQ(drive.actions, (std::vector{DoorAction::Open, DoorAction::Close}));
}

TEST(DoorCommandCall, InvalidCommandsNeverReachTheDrive)
{
    RecordingBackend drive;
    mci::DoorCommandQueue queue(drive);
    for (const char16_t *command :
         {static_cast<const char16_t *>(nullptr), u"", u"set cdaudio door",
          u"set cdaudio door open please", u"eject cdaudio"}) {
        EXPECT_NE(queue.send(command, nullptr, 0), mci::Success);
    }
    // finish() lets anything queued run before the action log is read, so an invalid command that
    // had been queued anyway would show up in actions.
    queue.finish();
    EXPECT_TRUE(drive.actions.empty());
}

TEST(DoorCommandCall, ReturnBufferGetsTheEmptyStringWithinItsLength)
{
    RecordingBackend drive;
    mci::DoorCommandQueue queue(drive);
    std::array<char16_t, 4> buffer{u'x', u'x', u'x', u'x'};

    // No wait and no hold: the buffer is written while the call is answered, whatever the drive
    // later does.
    queue.send(u"set cdaudio door open", buffer.data(), 1);
    EXPECT_EQ(buffer, (std::array<char16_t, 4>{u'\0', u'x', u'x', u'x'}));

    // Invalid commands answer with the empty string too.
    buffer.fill(u'x');
    // A length of 2 would allow more, yet only the first cell is written.
    queue.send(u"bogus", buffer.data(), 2);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'x');
}

TEST(DoorCommandCall, ZeroLengthBufferIsNeverWritten)
{
    RecordingBackend drive;
    mci::DoorCommandQueue queue(drive);
    char16_t buffer = u'x';
    // With a zero length the pointer is never written through, even though it points at a valid
    // cell.
    queue.send(u"set cdaudio door open", &buffer, 0);
    EXPECT_EQ(buffer, u'x');
}

} // namespace

/*
 * Checks mci::interpretCommand against a RecordingBackend that logs each door action it receives
 * and answers with a code the test sets. A valid command reaches the backend once, and the
 * backend's code comes back unchanged. An invalid command is refused before the backend is
 * touched. The return buffer gets a terminating zero only when its stated length is at least one.
 */
#include "RecordingBackend.h"

#include "mci/CommandInterpreter.h"
#include "mci/MciError.h"

#include <array>
#include <gtest/gtest.h>

using mci::DoorAction;

namespace {

TEST(CommandInterpreter, HandsTheActionToTheBackendAndReturnsItsCode)
{
    RecordingBackend drive;
    drive.answer = mci::DriveBusy;
    // The answer is set before each call, so a returned DriveBusy shows that the backend's code is
    // passed through rather than made up by the interpreter.
    EXPECT_EQ(mci::interpretCommand(u"Set CDaudio Door Open", nullptr, 0, drive), mci::DriveBusy);
    drive.answer = mci::Success;
    EXPECT_EQ(mci::interpretCommand(u"Set CDaudio Door Closed", nullptr, 0, drive), mci::Success);
    EXPECT_EQ(drive.actions, (std::vector{DoorAction::Open, DoorAction::Close}));
}

TEST(CommandInterpreter, InvalidCommandsNeverReachTheDrive)
{
    RecordingBackend drive;
    // The list covers null, empty, a missing keyword, trailing text and an unknown verb. Each must
    // fail and leave actions empty.
    for (const char16_t *command :
         {static_cast<const char16_t *>(nullptr), u"", u"set cdaudio door",
          u"set cdaudio door open please", u"eject cdaudio"}) {
        EXPECT_NE(mci::interpretCommand(command, nullptr, 0, drive), mci::Success);
    }
    EXPECT_TRUE(drive.actions.empty());
}

TEST(CommandInterpreter, ReturnBufferGetsTheEmptyStringWithinItsLength)
{
    RecordingBackend drive;
    std::array<char16_t, 4> buffer{u'x', u'x', u'x', u'x'};

    // A length of 1 leaves room only for the terminating zero. The three later 'x' cells show that
    // nothing is written past it.
    mci::interpretCommand(u"set cdaudio door open", buffer.data(), 1, drive);
    EXPECT_EQ(buffer, (std::array<char16_t, 4>{u'\0', u'x', u'x', u'x'}));

    // Invalid commands answer with the empty string too.
    buffer.fill(u'x');
    mci::interpretCommand(u"bogus", buffer.data(), 2, drive);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'x');
}

TEST(CommandInterpreter, ZeroLengthBufferIsNeverWritten)
{
    RecordingBackend drive;
    char16_t buffer = u'x';
    mci::interpretCommand(u"set cdaudio door open", &buffer, 0, drive);
    EXPECT_EQ(buffer, u'x');
}

} // namespace

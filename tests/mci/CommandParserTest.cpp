#include "mci/CommandParser.h"
#include "mci/MciError.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using mci::DoorAction;

namespace {

struct Case
{
    std::u16string command;
    std::uint32_t error;
    DoorAction action;
    bool wait = false;
};

void PrintTo(const Case &c, std::ostream *out)
{
    for (char16_t ch : c.command)
        *out << (ch < 0x80 ? char(ch) : '?');
}

class CommandParserTest : public testing::TestWithParam<Case>
{
};

TEST_P(CommandParserTest, ReadsCommand)
{
    const Case &c = GetParam();
    const mci::ParsedCommand parsed = mci::parseCommand(c.command.c_str());
    EXPECT_EQ(parsed.error, c.error);
    if (c.error == mci::Success) {
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.wait, c.wait);
    }
}

constexpr auto Open = DoorAction::Open;
constexpr auto Close = DoorAction::Close;

INSTANTIATE_TEST_SUITE_P(
    Valid, CommandParserTest,
    testing::Values(Case{u"Set CDaudio Door Open", mci::Success, Open},
                    Case{u"Set CDaudio Door Closed", mci::Success, Close},
                    Case{u"set cdaudio door open", mci::Success, Open},
                    Case{u"SET CDAUDIO DOOR CLOSED", mci::Success, Close},
                    Case{u"  set\tcdaudio   door  open  ", mci::Success, Open},
                    Case{u"set cdaudio door closed wait", mci::Success, Close, true},
                    Case{u"Set CDaudio Door Open WAIT", mci::Success, Open, true},
                    Case{u"set cdaudio door open  wait ", mci::Success, Open, true}));

INSTANTIATE_TEST_SUITE_P(
    Invalid, CommandParserTest,
    testing::Values(Case{u"", mci::UnrecognizedCommand, Open},
                    Case{u"   ", mci::UnrecognizedCommand, Open},
                    Case{u"open cdaudio", mci::UnrecognizedCommand, Open},
                    Case{u"setcdaudio door open", mci::UnrecognizedCommand, Open},
                    Case{u"set", mci::MissingDevice, Open},
                    Case{u"set waveaudio door open", mci::UnknownDevice, Open},
                    Case{u"set cdaudio", mci::MissingParameter, Open},
                    Case{u"set cdaudio door", mci::MissingParameter, Open},
                    Case{u"set cdaudio tray open", mci::UnknownKeyword, Open},
                    Case{u"set cdaudio door opened", mci::UnknownKeyword, Open},
                    Case{u"set cdaudio door close", mci::UnknownKeyword, Open},
                    Case{u"set cdaudio door open now", mci::ExtraText, Open},
                    Case{u"set cdaudio door open wait wait", mci::ExtraText, Open},
                    Case{u"set cdaudio door wait open", mci::UnknownKeyword, Open},
                    // Fullwidth and accented letters are not the keyword's letters.
                    Case{u"\uFF53et cdaudio door open", mci::UnrecognizedCommand, Open},
                    Case{u"set cdaudio door \u00F6pen", mci::UnknownKeyword, Open},
                    // A no-break space is part of the word, not a blank.
                    Case{u"set cdaudio door open\u00A0", mci::UnknownKeyword, Open}));

TEST(CommandParser, NullCommandIsUnrecognized)
{
    EXPECT_EQ(mci::parseCommand(nullptr).error, mci::UnrecognizedCommand);
}

TEST(CommandParser, StopsAtTheTerminatingZero)
{
    const char16_t command[] = u"set cdaudio door open\0 garbage";
    EXPECT_EQ(mci::parseCommand(command).error, mci::Success);
}

} // namespace

/*
 * Runs tables of commands through mci::parseCommand. Accepted commands must yield Success with the
 * expected door action and wait flag, and refused ones the expected error code. The refused table
 * fixes which stage fails first: an unrecognized verb, then a missing or unknown device, then a
 * missing or unknown keyword, then extra text after the optional wait. Two plain tests cover a
 * null pointer and a string that carries text after its terminating zero.
 */
#include "mci/CommandParser.h"
#include "mci/MciError.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using mci::DoorAction;

namespace {

// A command that is understood, and what it asks for.
struct Accepted
{
    std::u16string command;
    DoorAction action;
    // Defaults to false, so the table spells out wait only for commands that end in it.
    bool wait = false;
};

// A command that is not, and the code it is answered with.
struct Refused
{
    std::u16string command;
    std::uint32_t error;
};

// gtest prints a failing parameter through PrintTo. Units of 0x80 and above each print as '?', so
// the fullwidth, accented and no-break-space cases still print one plain byte per unit.
void printCommand(const std::u16string &command, std::ostream *out)
{
    for (char16_t ch : command)
        *out << (ch < 0x80 ? char(ch) : '?');
}

void PrintTo(const Accepted &c, std::ostream *out)
{
    printCommand(c.command, out);
}

void PrintTo(const Refused &c, std::ostream *out)
{
    printCommand(c.command, out);
}

class AcceptedCommands : public testing::TestWithParam<Accepted>
{
};

TEST_P(AcceptedCommands, AreReadAsTheirActionAndWait)
{
    const Accepted &c = GetParam();
    // parseCommand takes a zero-terminated pointer, hence c_str().
    const mci::ParsedCommand parsed = mci::parseCommand(c.command.c_str());
    EXPECT_EQ(parsed.error, mci::Success);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.wait, c.wait);
}

class RefusedCommands : public testing::TestWithParam<Refused>
{
};

TEST_P(RefusedCommands, AreAnsweredWithTheirError)
{
    const Refused &c = GetParam();
    EXPECT_EQ(mci::parseCommand(c.command.c_str()).error, c.error);
}

constexpr auto Open = DoorAction::Open;
constexpr auto Close = DoorAction::Close;

INSTANTIATE_TEST_SUITE_P(Table, AcceptedCommands,
                         testing::Values(Accepted{u"Set CDaudio Door Open", Open},
                                         Accepted{u"Set CDaudio Door Closed", Close},
                                         Accepted{u"set cdaudio door open", Open},
                                         Accepted{u"SET CDAUDIO DOOR CLOSED", Close},
                                         Accepted{u"  set\tcdaudio   door  open  ", Open},
                                         Accepted{u"set cdaudio door closed wait", Close, true},
                                         Accepted{u"Set CDaudio Door Open WAIT", Open, true},
                                         Accepted{u"set cdaudio door open  wait ", Open, true}));

// Expected codes follow the first word that is missing or wrong. "set" alone gives MissingDevice
// and "set cdaudio" gives MissingParameter. "door wait open" gives UnknownKeyword, because wait is
// accepted only after the action, and a second wait is ExtraText.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommands,
    testing::Values(Refused{u"", mci::UnrecognizedCommand},
                    Refused{u"   ", mci::UnrecognizedCommand},
                    Refused{u"open cdaudio", mci::UnrecognizedCommand},
                    Refused{u"setcdaudio door open", mci::UnrecognizedCommand},
                    Refused{u"set", mci::MissingDevice},
                    Refused{u"set waveaudio door open", mci::UnknownDevice},
                    Refused{u"set cdaudio", mci::MissingParameter},
                    Refused{u"set cdaudio door", mci::MissingParameter},
                    Refused{u"set cdaudio tray open", mci::UnknownKeyword},
                    Refused{u"set cdaudio door opened", mci::UnknownKeyword},
                    Refused{u"set cdaudio door close", mci::UnknownKeyword},
                    Refused{u"set cdaudio door open now", mci::ExtraText},
                    Refused{u"set cdaudio door open wait wait", mci::ExtraText},
                    Refused{u"set cdaudio door wait open", mci::UnknownKeyword},
                    // Fullwidth and accented letters are not the keyword's letters.
                    Refused{u"\uFF53et cdaudio door open", mci::UnrecognizedCommand},
                    Refused{u"set cdaudio door \u00F6pen", mci::UnknownKeyword},
                    // A no-break space is part of the word, not a blank.
                    Refused{u"set cdaudio door open\u00A0", mci::UnknownKeyword}));

// A null pointer is answered like an empty command, not dereferenced.
TEST(CommandParser, NullCommandIsUnrecognized)
{
    EXPECT_EQ(mci::parseCommand(nullptr).error, mci::UnrecognizedCommand);
}

TEST(CommandParser, StopsAtTheTerminatingZero)
{
    // The embedded zero ends the command after "open". The trailing garbage would otherwise give
    // ExtraText, as "open now" does in the table.
    const char16_t command[] = u"set cdaudio door open\0 garbage";
    EXPECT_EQ(mci::parseCommand(command).error, mci::Success);
}

} // namespace

// Feeds arbitrary command strings to the door command layer's call as the
// program makes it: through the command queue, with the drive behind it
// replaced by a recorder. Traps on anything the call must never do: read or
// write outside its buffers (the sanitizers' part), write past the return
// buffer's length, answer without the empty string, let any string other than
// the two door commands reach the drive, or answer a door command with a code
// other than its own ("wait") or 0 (queued).
//
// An input is: a byte of switches, the return buffer's length, then the
// command, one character per byte or two bytes (little-endian) per character.

#include "RecordingBackend.h"

#include "mci/DoorCommandQueue.h"
#include "mci/MciError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

enum Switch : std::uint8_t {
    NoReturnBuffer = 0x01,
    TwoBytesPerCharacter = 0x02,
    DriveAnswersBusy = 0x04,
    NoCommand = 0x08,
};

constexpr std::size_t GuardLength = 8;
constexpr char16_t Canary = 0xA5A5;

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::u16string commandOf(const std::uint8_t *data, std::size_t size, bool twoBytes)
{
    std::u16string text;
    for (std::size_t i = 0; twoBytes ? i + 1 < size : i < size; i += twoBytes ? 2 : 1)
        text.push_back(twoBytes ? char16_t(data[i] | (data[i + 1] << 8)) : char16_t(data[i]));
    return text;
}

// The oracle, written apart from the parser: the words between blanks
// (space, tab, carriage return, line feed), ASCII letters folded to lower
// case, must be exactly one of the two door commands, with or without a
// last "wait".
struct DoorCommand
{
    mci::DoorAction action;
    bool wait;
};

std::optional<DoorCommand> doorCommandIn(const std::u16string &text)
{
    std::vector<std::u16string> words(1);
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            words.emplace_back();
        else
            words.back().push_back(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
    std::erase_if(words, [](const std::u16string &word) { return word.empty(); });
    const bool wait = words.size() == 5 && words.back() == u"wait";
    if (wait)
        words.pop_back();
    if (words == std::vector<std::u16string>{u"set", u"cdaudio", u"door", u"open"})
        return DoorCommand{mci::DoorAction::Open, wait};
    if (words == std::vector<std::u16string>{u"set", u"cdaudio", u"door", u"closed"})
        return DoorCommand{mci::DoorAction::Close, wait};
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t switches = data[0];
    const std::uint32_t returnLength = data[1];
    const std::u16string text = commandOf(data + 2, size - 2, switches & TwoBytesPerCharacter);

    // Exactly as long as the text and its terminator: a read past it is caught.
    const auto command = std::make_unique<char16_t[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), command.get());
    const auto returned = std::make_unique<char16_t[]>(returnLength + GuardLength);
    std::fill_n(returned.get(), returnLength + GuardLength, Canary);

    RecordingBackend drive;
    drive.answer = (switches & DriveAnswersBusy) ? mci::DriveBusy : mci::Success;
    mci::DoorCommandQueue queue(drive);
    const std::uint32_t result =
        queue.send((switches & NoCommand) ? nullptr : command.get(),
                   (switches & NoReturnBuffer) ? nullptr : returned.get(), returnLength);
    // A queued command is carried out by the queue's worker: wait for it.
    queue.finish();

    // The command ends at its first zero.
    const auto expected =
        (switches & NoCommand) ? std::nullopt : doorCommandIn(std::u16string(command.get()));
    if (expected) {
        require(drive.actions.size() == 1 && drive.actions.front() == expected->action);
        require(result == (expected->wait ? drive.answer : mci::Success));
    } else {
        require(drive.actions.empty());
        require(result >= mci::UnrecognizedCommand && result <= mci::ExtraText);
    }

    // The empty string in a buffer with room for it, and nothing past its length.
    if (!(switches & NoReturnBuffer) && returnLength > 0)
        require(returned[0] == u'\0');
    for (std::size_t i = returnLength; i < returnLength + GuardLength; ++i)
        require(returned[i] == Canary);
    return 0;
}

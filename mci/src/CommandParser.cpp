/*
 * Parses a door command string one word at a time: WordReader splits it on blanks, sameWord
 * compares each word case-insensitively over ASCII letters, and parseCommand expects "set",
 * "cdaudio", "door", then "open" or "closed", then an optional "wait" and nothing more. Each step
 * that fails returns its own MciError at once, so the earliest fault in the string decides the
 * code.
 */
#include "mci/CommandParser.h"

#include "mci/MciError.h"

#include <string_view>

namespace mci {
namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Splits a zero-terminated string into blank-separated words, one at a time.
class WordReader
{
public:
    explicit WordReader(const char16_t *text) : m_next(text) {}

    std::u16string_view next()
    {
        // Leading blanks are skipped; at the terminator this yields an empty view, and so does
        // every later call, which parseCommand reads as a missing word.
        while (isBlank(*m_next))
            ++m_next;
        const char16_t *begin = m_next;
        while (*m_next != u'\0' && !isBlank(*m_next))
            ++m_next;
        return {begin, static_cast<std::size_t>(m_next - begin)};
    }

private:
    const char16_t *m_next;
};

// ASCII letters only: no other character folds to a keyword's letters.
char16_t toLowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameWord(std::u16string_view word, std::u16string_view keyword)
{
    // Only the word is folded, so each keyword must be given in lowercase: "SET" folds to "set"
    // and matches.
    if (word.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (toLowerAscii(word[i]) != keyword[i])
            return false;
    }
    return true;
}

ParsedCommand failure(std::uint32_t error)
{
    // Action and wait mean nothing on failure; callers look at the error first.
    return {error, DoorAction::Open, false};
}

} // namespace

ParsedCommand parseCommand(const char16_t *command)
{
    if (command == nullptr)
        return failure(UnrecognizedCommand);

    WordReader words(command);
    if (!sameWord(words.next(), u"set"))
        return failure(UnrecognizedCommand);

    const std::u16string_view device = words.next();
    if (device.empty())
        return failure(MissingDevice);
    if (!sameWord(device, u"cdaudio"))
        return failure(UnknownDevice);

    const std::u16string_view item = words.next();
    if (item.empty())
        return failure(MissingParameter);
    if (!sameWord(item, u"door"))
        return failure(UnknownKeyword);

    const std::u16string_view state = words.next();
    DoorAction action;
    if (state.empty())
        return failure(MissingParameter);
    if (sameWord(state, u"open"))
        action = DoorAction::Open;
    else if (sameWord(state, u"closed"))
        action = DoorAction::Close;
    else
        return failure(UnknownKeyword);

    std::u16string_view rest = words.next();
    // An empty word never matches, so wait stays false; "set cdaudio door open WAIT" gives wait
    // true and an empty word after it.
    const bool wait = sameWord(rest, u"wait");
    if (wait)
        rest = words.next();
    // "set cdaudio door open wait now" ends here with ExtraText.
    if (!rest.empty())
        return failure(ExtraText);

    return {Success, action, wait};
}

} // namespace mci

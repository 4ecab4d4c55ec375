#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Stands in for the command-string call: records each command with the
// panel's height and caption at the moment it is sent.
struct SentCommand
{
    std::u16string command;
    float height;
    QString caption;
};

struct RecordingMci
{
    static std::vector<SentCommand> sent;
    static std::uint32_t answer;
};

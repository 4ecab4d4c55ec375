#pragma once

#include <cstdint>

// The command-string call that carries the door commands to the drive.
//
// `command` is a zero-terminated UTF-16 string such as "Set CDaudio Door Open".
// A non-null `returnString` with a non-zero `returnLength` receives the
// command's text result (for the door commands: the empty string); nothing
// is ever written past `returnLength` characters. `callbackWindow` is
// accepted for the call's shape and not used. The call returns when the
// drive has done what it was told: 0 on success, else one of `MciError`.
std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void *callbackWindow);

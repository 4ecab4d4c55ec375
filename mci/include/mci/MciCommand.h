#pragma once

#include <chrono>
#include <cstdint>

// The command-string call that carries the door commands to the drive.
//
// `command` is a zero-terminated UTF-16 string such as "Set CDaudio Door Open".
// A non-null `returnString` with a non-zero `returnLength` receives the
// command's text result (for the door commands: the empty string); nothing
// is ever written past `returnLength` characters. `callbackWindow` is
// accepted for the call's shape and not used.
//
// A command string that is not understood is answered at once with one of
// `MciError`. A door command ending in "wait" returns when the drive has done
// what it was told: 0 on success, else one of `MciError`. Without "wait" the
// command is queued and the call returns 0 at once; the queued commands are
// carried out one after another, in the order sent, by a thread of the door
// command layer, and a "wait" command is carried out only after them.
std::uint32_t mciSendStringW(const char16_t *command, char16_t *returnString,
                             std::uint32_t returnLength, void *callbackWindow);

// Carries out the door commands still queued and ends the door command
// layer's thread; a program calls it before it ends. Commands sent later are
// carried out before their call returns.
void mciFinishCommands();

// As mciFinishCommands, but waits no later than `deadline`: true once every
// command is carried out; false if some are still under way then, which the
// layer's thread is left to, so that the program must end at once (`_exit`):
// ending the usual way would wait for them.
bool mciFinishCommandsBy(std::chrono::steady_clock::time_point deadline);

#include "HeldDrive.h"
#include "mci/DoorCommandQueue.h"

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <new>
#include <vector>

// This program's every allocation goes through here, so that a test can make
// the ones of its own thread fail. A program of its own: no other test
// allocates through it.
namespace {
thread_local bool allocationsFail = false;
} // namespace

void *operator new(std::size_t size)
{
    if (allocationsFail)
        throw std::bad_alloc();
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Its pair, so that a sanitizer sees memory taken with malloc given back with
// free. GCC takes free() here for a mismatch with the operator new it replaces.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using mci::DoorAction;
using namespace std::chrono_literals;

TEST(DoorCommandQueueAllocation, ACommandThatCouldNotBeQueuedLeavesNothingToWaitFor)
{
    HeldDrive drive;
    drive.hold();
    mci::DoorCommandQueue queue(drive);
    ASSERT_EQ(queue.send(u"set cdaudio door closed", nullptr, 0), 0u);
    ASSERT_TRUE(drive.waitForStarted(1));

    // The queue grows by blocks: with the drive held, the commands fill the
    // one it has until a command needs a new one, which cannot be had.
    constexpr int Tries = 100'000;
    std::vector<DoorAction> accepted{DoorAction::Close};
    accepted.reserve(Tries + 2); // the test's own record needs no memory meanwhile
    bool refused = false;
    allocationsFail = true;
    for (int i = 0; i < Tries && !refused; ++i) {
        const DoorAction action = i % 2 == 0 ? DoorAction::Open : DoorAction::Close;
        try {
            queue.send(action == DoorAction::Open ? u"set cdaudio door open"
                                                  : u"set cdaudio door closed",
                       nullptr, 0);
            accepted.push_back(action);
        } catch (const std::bad_alloc &) {
            refused = true;
        }
    }
    allocationsFail = false;
    ASSERT_TRUE(refused) << "no command needed memory";

    // The queue goes on after it.
    ASSERT_EQ(queue.send(u"set cdaudio door open", nullptr, 0), 0u);
    accepted.push_back(DoorAction::Open);
    drive.release();

    // Bounded, so that a queue that waits for the refused command fails the
    // test instead of hanging it.
    auto finished = std::async(std::launch::async, [&] { queue.finish(); });
    if (finished.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "finish() waits for the command that was never queued";
        std::_Exit(1);
    }
    EXPECT_EQ(drive.done(), accepted);
}

} // namespace

/*
 * Exercises mci::DoorCommandQueue against HeldDrive, a drive whose actions can be held, answered
 * with a chosen code or made to throw, and which reports the actions started and done. Commands
 * without wait are answered Success at once and carried out in order by a single worker thread
 * that the queue starts only when commands arrive. Commands with wait block until every earlier
 * command and their own have run, and return the drive's code. finish(), finishBy() and
 * destruction all drain the queue. Thread counts come from /proc/self/task, so these tests rely on
 * Linux.
 */
#include "mci/DoorCommandQueue.h"
#include "HeldDrive.h"
#include "mci/MciError.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

using mci::DoorAction;
using namespace std::chrono_literals;

namespace {

constexpr auto Open = DoorAction::Open;
constexpr auto Close = DoorAction::Close;

std::size_t threadsOfThisProcess()
{
    // Each thread of the process has one entry under /proc/self/task, so counting the entries
    // counts threads.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::size_t(std::distance(begin(tasks), end(tasks)));
}

// A thread that has been joined may still be listed for a moment.
bool threadsSettleAt(std::size_t count)
{
    // Polls every 10 ms, for about 10 seconds at most, before reporting whatever count it last
    // sees.
    for (int i = 0; i < 1000 && threadsOfThisProcess() != count; ++i)
        std::this_thread::sleep_for(10ms);
    return threadsOfThisProcess() == count;
}

// A call that must answer although the drive is held: made on a thread of
// its own, so that a call that waits fails the test instead of hanging it.
std::uint32_t answeredWhileHeld(mci::DoorCommandQueue &queue, const char16_t *command,
                                HeldDrive &drive)
{
    // launch::async runs the call on a new thread. If the 30 s wait times out, the drive is
    // released, so the stuck call can finish and get() below does not hang.
    auto answer = std::async(std::launch::async, [&] { return queue.send(command, nullptr, 0); });
    if (answer.wait_for(30s) != std::future_status::ready) {
        drive.release();
        ADD_FAILURE() << "the call waited for the held drive";
    }
    return answer.get();
}

TEST(DoorCommandQueue, CommandWithoutWaitIsAnsweredAtOnceAndCarriedOutByOneWorker)
{
    HeldDrive drive;
    drive.answer(mci::DriveBusy); // dropped: the caller is told 0
    drive.hold();
    // A sanitizer starts a helper thread of its own with the first thread:
    // let that happen before counting.
    std::thread([] {}).join();
    std::this_thread::sleep_for(100ms);
    // Counted after the sanitizer settles, so that the comparisons below see only the queue's own
    // worker.
    const std::size_t threadsBefore = threadsOfThisProcess();
    mci::DoorCommandQueue queue(drive);
    // Constructing the queue must not start its worker.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "a thread before the first command";

    EXPECT_EQ(answeredWhileHeld(queue, u"Set CDaudio Door Closed", drive), mci::Success);
    EXPECT_EQ(answeredWhileHeld(queue, u"Set CDaudio Door Open", drive), mci::Success);
    // Both calls returned while the drive is held, so only the first action can have begun. The
    // second is still queued behind it.
    ASSERT_TRUE(drive.waitForStarted(1));
    EXPECT_EQ(drive.started(), std::vector{Close}) << "the second began before the first ended";
    // threadsBefore + 1 means one worker serves both commands, not one thread per command.
    EXPECT_TRUE(threadsSettleAt(threadsBefore + 1)) << "not one worker";

    drive.release();
    queue.finish();
    EXPECT_EQ(drive.done(), (std::vector{Close, Open}));
    // finish() must join the worker, bringing the count back to where it was before the queue
    // existed.
    EXPECT_TRUE(threadsSettleAt(threadsBefore)) << "the worker outlived finish()";
    // The worker leaves the ending signals to the program's main thread.
    EXPECT_EQ(drive.tookSigterm(), (std::vector{false, false}));
}

TEST(DoorCommandQueue, WaitCommandWaitsForTheQueueAheadAndAnswersWithItsCode)
{
    HeldDrive drive;
    drive.hold();
    mci::DoorCommandQueue queue(drive);
    // Both are answered Success even though the drive is held, and both are queued ahead of the
    // wait command below.
    EXPECT_EQ(answeredWhileHeld(queue, u"set cdaudio door closed", drive), mci::Success);
    EXPECT_EQ(answeredWhileHeld(queue, u"set cdaudio door open", drive), mci::Success);

    // Sent on a thread of its own, because a wait command blocks until the two queued actions and
    // its own have run. DriveError is set while the first is still held, and the waiting call must
    // return that code for its own action.
    auto waited = std::async(std::launch::async, [&] {
        return queue.send(u"set cdaudio door closed wait", nullptr, 0);
    });
    ASSERT_TRUE(drive.waitForStarted(1));
    drive.answer(mci::DriveError);
    drive.release();
    EXPECT_EQ(waited.get(), mci::DriveError);
    // Done when the call returned, and after the two before it.
    EXPECT_EQ(drive.done(), (std::vector{Close, Open, Close}));

    // And a command sent after a "wait" goes after it.
    EXPECT_EQ(queue.send(u"set cdaudio door open", nullptr, 0), mci::Success);
    queue.finish();
    EXPECT_EQ(drive.done(), (std::vector{Close, Open, Close, Open}));
}

TEST(DoorCommandQueue, OrderHoldsAcrossManyMixedCommands)
{
    HeldDrive drive;
    mci::DoorCommandQueue queue(drive);
    std::vector<DoorAction> sent;
    for (int i = 0; i < 200; ++i) {
        // The remainders mix action and wait irregularly. For example, i = 0 is a close with wait,
        // i = 1 an open without (7 mod 3 = 1, 5 mod 4 = 1), and i = 4 an open with wait (28 mod 3
        // = 1, 20 mod 4 = 0).
        const bool close = (i * 7) % 3 == 0;
        const bool wait = (i * 5) % 4 == 0;
        const std::u16string command =
            std::u16string(close ? u"set cdaudio door closed" : u"set cdaudio door open") +
            (wait ? u" wait" : u"");
        EXPECT_EQ(queue.send(command.c_str(), nullptr, 0), mci::Success);
        sent.push_back(close ? Close : Open);
        if (wait) {
            // The worker may still be behind on earlier commands, but a wait call must not return
            // until everything sent so far is done.
            EXPECT_EQ(drive.done(), sent) << "command " << i << " returned before it was done";
        }
    }
    queue.finish();
    EXPECT_EQ(drive.done(), sent);
}

TEST(DoorCommandQueue, MalformedCommandsGetTheirCodeAtOnceWhileTheDriveIsBusy)
{
    HeldDrive drive;
    drive.hold();
    mci::DoorCommandQueue queue(drive);
    queue.send(u"set cdaudio door closed", nullptr, 0);
    // The worker is now busy on the held close, so any answer below that needed the drive would
    // stall.
    ASSERT_TRUE(drive.waitForStarted(1));

    struct Case
    {
        const char16_t *command;
        std::uint32_t code;
    };
    // Each malformed command, including ones that end in wait, must be refused with its code
    // without waiting for the held drive.
    for (const Case &c :
         {Case{nullptr, mci::UnrecognizedCommand}, Case{u"set cdaudio door", mci::MissingParameter},
          Case{u"set cdaudio door open wait please", mci::ExtraText},
          Case{u"set waveaudio door open wait", mci::UnknownDevice}}) {
        std::array<char16_t, 2> buffer{u'x', u'x'};
        auto answer = std::async(std::launch::async, [&] {
            return queue.send(c.command, buffer.data(), std::uint32_t(buffer.size()));
        });
        ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << "waited for the drive";
        EXPECT_EQ(answer.get(), c.code);
        // The buffer still gets the empty string when the command is refused.
        EXPECT_EQ(buffer[0], u'\0');
    }
    drive.release();
    queue.finish();
    // Only the first close reached the drive.
    EXPECT_EQ(drive.done(), std::vector{Close});
}

TEST(DoorCommandQueue, FinishCarriesOutWhatIsQueuedThenEndsTheWorker)
{
    HeldDrive drive;
    drive.hold();
    mci::DoorCommandQueue queue(drive);
    for (const char16_t *command :
         {u"set cdaudio door closed", u"set cdaudio door open", u"set cdaudio door closed"})
        EXPECT_EQ(answeredWhileHeld(queue, command, drive), mci::Success);

    // finish() blocks until the queue is empty, so it runs on its own thread while the drive is
    // held. An empty done() shows that it is still waiting.
    auto finished = std::async(std::launch::async, [&] { queue.finish(); });
    ASSERT_TRUE(drive.waitForStarted(1));
    EXPECT_TRUE(drive.done().empty());
    drive.release();
    finished.get();
    EXPECT_EQ(drive.done(), (std::vector{Close, Open, Close}));

    // Afterwards each command is carried out before its call returns, by the caller.
    EXPECT_EQ(queue.send(u"set cdaudio door open", nullptr, 0), mci::Success);
    EXPECT_EQ(drive.done(), (std::vector{Close, Open, Close, Open}));
    // That last action ran on this test's main thread, which takes the ending signals, unlike the
    // worker.
    EXPECT_EQ(drive.tookSigterm().back(), true);
}

TEST(DoorCommandQueue, FinishByCarriesOutWhatIsQueuedAndEndsTheWorkerWithinItsDeadline)
{
    HeldDrive drive;
    drive.hold();
    std::thread([] {}).join(); // a sanitizer's own helper thread, before counting
    const std::size_t threadsBefore = threadsOfThisProcess();
    mci::DoorCommandQueue queue(drive);
    for (const char16_t *command : {u"set cdaudio door closed", u"set cdaudio door open"})
        EXPECT_EQ(answeredWhileHeld(queue, command, drive), mci::Success);
    ASSERT_TRUE(drive.waitForStarted(1));
    drive.release();
    // finishBy returns true when the queue drained and the worker ended before the deadline.
    EXPECT_TRUE(queue.finishBy(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(drive.done(), (std::vector{Close, Open}));
    EXPECT_TRUE(threadsSettleAt(threadsBefore)) << "the worker outlived finishBy()";
}

TEST(DoorCommandQueue, FinishByGivesUpAtItsDeadlineOnADriveThatNeverAnswers)
{
    HeldDrive drive;
    drive.hold();
    mci::DoorCommandQueue queue(drive);
    for (const char16_t *command : {u"set cdaudio door closed", u"set cdaudio door open"})
        EXPECT_EQ(answeredWhileHeld(queue, command, drive), mci::Success);
    ASSERT_TRUE(drive.waitForStarted(1));

    // Runs on a thread of its own, so a finishBy that ignored its deadline would be caught by the
    // 30 s wait instead of hanging the test.
    auto finished = std::async(std::launch::async, [&] {
        return queue.finishBy(std::chrono::steady_clock::now() + 100ms);
    });
    const bool returned = finished.wait_for(30s) == std::future_status::ready;
    drive.release(); // lets a wrong queue's call return too
    EXPECT_TRUE(returned) << "finishBy() waited past its deadline for the drive";
    // false is expected, because the deadline passed with the first close still held.
    EXPECT_FALSE(finished.get()) << "finishBy() said done with the drive still held";

    // What was left still goes in order, had the process gone on.
    queue.finish();
    // After finishBy gave up, finish() still carried out the rest in order.
    EXPECT_EQ(drive.done(), (std::vector{Close, Open}));
}

TEST(DoorCommandQueue, DestroyingTheQueueCarriesOutWhatIsQueued)
{
    HeldDrive drive;
    drive.hold();
    std::thread releaser;
    {
        mci::DoorCommandQueue queue(drive);
        // Both sends return at once, so leaving the block makes the queue's destructor wait for
        // the held close and the open queued behind it.
        queue.send(u"set cdaudio door closed", nullptr, 0);
        queue.send(u"set cdaudio door open", nullptr, 0);
        // Released only while the queue is being destroyed.
        releaser = std::thread([&] {
            drive.waitForStarted(1);
            // The pause gives the scope time to end, so the destructor is already waiting when the
            // drive is released.
            std::this_thread::sleep_for(50ms);
            drive.release();
        });
    }
    releaser.join();
    EXPECT_EQ(drive.done(), (std::vector{Close, Open}));
}

TEST(DoorCommandQueue, AFailingDriveDoesNotStopTheCommandsAfterIt)
{
    HeldDrive drive;
    // From now on every action throws std::runtime_error. The two commands queued without wait
    // meet the throw on the worker, which must still go on to the next command.
    drive.throwFromNowOn();
    mci::DoorCommandQueue queue(drive);
    queue.send(u"set cdaudio door closed", nullptr, 0);
    queue.send(u"set cdaudio door open", nullptr, 0);
    // A caller who waits hears of the failure.
    EXPECT_THROW(queue.send(u"set cdaudio door closed wait", nullptr, 0), std::runtime_error);
    queue.finish();
    // done() lists all three, so an action that threw still counts as done and does not stop the
    // queue.
    EXPECT_EQ(drive.done(), (std::vector{Close, Open, Close}));
}

} // namespace

#pragma once

#include "mci/DoorBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace mci {

// The command-string call in front of one backend, carrying out its door
// commands one at a time in the order they were sent.
//
// A command without "wait" is checked at once (a malformed one gets its
// error code there and then), queued for the worker thread and answered
// with 0: the caller never waits for the tray. A command with "wait" is
// carried out on the caller's thread once every command sent before it is
// done, and answers with its own code. The worker thread starts with the
// first queued command; `finish` carries out what is queued and joins it.
class DoorCommandQueue
{
public:
    explicit DoorCommandQueue(DoorBackend &backend);
    // Finishes first: no command is lost and no thread is left running.
    ~DoorCommandQueue();
    DoorCommandQueue(const DoorCommandQueue &) = delete;
    DoorCommandQueue &operator=(const DoorCommandQueue &) = delete;

    // The whole call: a non-null `returnString` of non-zero `returnLength`
    // gets the empty string, the door commands' only text result.
    std::uint32_t send(const char16_t *command, char16_t *returnString, std::uint32_t returnLength);

    // Waits until every queued command has been carried out and joins the
    // worker. From then on each command is carried out before its call
    // returns, "wait" or not, so no thread starts again.
    void finish();
    // As `finish`, but waits no later than `deadline`. False if commands are
    // still being carried out then: the worker is left to them, so the
    // process must end without destroying the queue, which would wait.
    bool finishBy(std::chrono::steady_clock::time_point deadline);

private:
    using Ticket = std::uint64_t;
    struct Queued
    {
        Ticket ticket;
        DoorAction action;
    };

    class Turn;
    std::uint32_t carryOutInTurn(DoorAction action, std::unique_lock<std::mutex> &lock);
    void stopQueueing();
    void joinWorker(std::unique_lock<std::mutex> &lock);
    bool startWorker();
    void work();

    DoorBackend &m_backend;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Queued> m_queued;
    Ticket m_issued = 0; // tickets handed out, one per accepted command
    Ticket m_done = 0;   // every command with a lower ticket is done
    bool m_finished = false;
    std::thread m_worker;
};

} // namespace mci

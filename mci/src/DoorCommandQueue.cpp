#include "mci/DoorCommandQueue.h"

#include "mci/CommandParser.h"
#include "mci/MciError.h"

#include "system/SystemThreads.h"

#include <exception>

namespace mci {

// Marks a command's ticket done when it leaves scope, however the backend
// returned: the commands after it must never wait for it forever.
class DoorCommandQueue::Turn
{
public:
    explicit Turn(DoorCommandQueue &queue) : m_queue(queue) {}
    ~Turn()
    {
        {
            const std::lock_guard lock(m_queue.m_mutex);
            ++m_queue.m_done;
        }
        m_queue.m_changed.notify_all();
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

private:
    DoorCommandQueue &m_queue;
};

DoorCommandQueue::DoorCommandQueue(DoorBackend &backend) : m_backend(backend) {}

DoorCommandQueue::~DoorCommandQueue()
{
    finish();
}

std::uint32_t DoorCommandQueue::send(const char16_t *command, char16_t *returnString,
                                     std::uint32_t returnLength)
{
    // The door commands have no text result: a caller's buffer gets the empty string.
    if (returnString != nullptr && returnLength > 0)
        returnString[0] = u'\0';

    const ParsedCommand parsed = parseCommand(command);
    if (parsed.error != Success)
        return parsed.error;

    std::unique_lock lock(m_mutex);
    if (parsed.wait || m_finished || !startWorker())
        return carryOutInTurn(parsed.action, lock);
    // The ticket counts once its command is in the queue: a command that
    // could not be queued must leave no ticket that is never done.
    m_queued.push_back({m_issued, parsed.action});
    ++m_issued;
    lock.unlock();
    m_changed.notify_all();
    return Success;
}

void DoorCommandQueue::finish()
{
    std::unique_lock lock(m_mutex);
    stopQueueing();
    m_changed.wait(lock, [this] { return m_done == m_issued; });
    joinWorker(lock);
}

bool DoorCommandQueue::finishBy(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    stopQueueing();
    if (!m_changed.wait_until(lock, deadline, [this] { return m_done == m_issued; }))
        return false;
    joinWorker(lock);
    return true;
}

void DoorCommandQueue::stopQueueing()
{
    m_finished = true;
    // The worker, waiting for a command, learns that none will come.
    m_changed.notify_all();
}

void DoorCommandQueue::joinWorker(std::unique_lock<std::mutex> &lock)
{
    // Another thread's finish may have taken the worker: it joins it.
    std::thread worker = std::move(m_worker);
    lock.unlock();
    if (worker.joinable())
        worker.join();
}

std::uint32_t DoorCommandQueue::carryOutInTurn(DoorAction action,
                                               std::unique_lock<std::mutex> &lock)
{
    const Ticket ticket = m_issued++;
    m_changed.wait(lock, [&] { return m_done == ticket; });
    lock.unlock();
    const Turn turn(*this);
    return m_backend.moveDoor(action);
}

bool DoorCommandQueue::startWorker()
{
    if (m_worker.joinable())
        return true;
    try {
        // Signal-free: the program's own handlers run on its main thread.
        m_worker = startSignalFreeThread([this] { work(); });
    } catch (const std::exception &) {
        // No thread to be had (or no memory to start one): the caller carries
        // the command out itself.
    }
    return m_worker.joinable();
}

void DoorCommandQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return (!m_queued.empty() && m_queued.front().ticket == m_done) ||
                   (m_finished && m_queued.empty());
        });
        if (m_queued.empty())
            return;
        const DoorAction action = m_queued.front().action;
        m_queued.pop_front();
        lock.unlock();
        {
            const Turn turn(*this);
            try {
                m_backend.moveDoor(action);
            } catch (...) {
                // Nobody waits for a queued command's outcome, a failure included;
                // the next command goes on.
            }
        }
        lock.lock();
    }
}

} // namespace mci

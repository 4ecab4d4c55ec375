#pragma once

#include "mci/DoorBackend.h"
#include "mci/MciError.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <vector>

// A drive that records each command as it starts and as it ends, and keeps
// each one going while it is held, as a tray keeps its caller while it moves.
class HeldDrive : public mci::DoorBackend
{
public:
    std::uint32_t moveDoor(mci::DoorAction action) override
    {
        std::unique_lock lock(m_mutex);
        m_started.push_back(action);
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        m_tookTerm.push_back(sigismember(&mask, SIGTERM) == 0);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        m_done.push_back(action);
        m_changed.notify_all();
        if (m_throws)
            throw std::runtime_error("the drive fell over");
        return m_answer;
    }

    void hold() { set(m_held, true); }
    void release() { set(m_held, false); }
    void answer(std::uint32_t code) { set(m_answer, code); }
    void throwFromNowOn() { set(m_throws, true); }

    std::vector<mci::DoorAction> started()
    {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }
    std::vector<mci::DoorAction> done()
    {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }
    std::vector<bool> tookSigterm()
    {
        const std::lock_guard lock(m_mutex);
        return m_tookTerm;
    }

    // Waits (within a bound, so that a wrong queue fails instead of hanging)
    // until `count` commands have started.
    bool waitForStarted(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_started.size() >= count; });
    }

private:
    template <class T> void set(T &field, T value)
    {
        {
            const std::lock_guard lock(m_mutex);
            field = value;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_throws = false;
    std::uint32_t m_answer = mci::Success;
    std::vector<mci::DoorAction> m_started;
    std::vector<mci::DoorAction> m_done;
    std::vector<bool> m_tookTerm;
};

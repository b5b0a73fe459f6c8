#include "Platform/Foundation/DispatchGlobalQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// An idle pooled thread ends after this long without work.
const auto kIdleLifetime = std::chrono::seconds(5);

class Pool
{
public:
    static Pool& Shared()
    {
        // Never destroyed: pooled threads may still run while the process exits.
        static Pool* s_Pool = new Pool();
        return *s_Pool;
    }

    void Add(DispatchGlobalQueue::Block block)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Blocks.push_back(std::move(block));
        // Every block gets a thread of its own at once: a waiting idle one,
        // else a new one.
        if (m_Idle >= (int)m_Blocks.size())
            m_Work.notify_one();
        else
        {
            JoinEndedThreads();
            ++m_Threads;
            m_Handles.emplace_back([this] { Run(); });
        }
    }

    bool Drain(std::chrono::duration<double> timeout)
    {
        std::vector<std::thread> handles;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Draining = true;
            m_Work.notify_all();
            const bool ended = m_ThreadEnded.wait_for(lock, timeout, [this] { return m_Threads == 0; });
            m_Draining = false;
            if (!ended)
                return false;
            handles.swap(m_Handles);
            m_Ended.clear();
        }
        // Joined, not detached: a thread frees its own records (its block,
        // its start-up state) on its way out.
        for (std::thread& handle : handles)
            handle.join();
        return true;
    }

    int GetThreadCount()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Threads;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;)
        {
            if (m_Blocks.empty())
            {
                if (!m_Draining)
                {
                    ++m_Idle;
                    m_Work.wait_for(lock, kIdleLifetime, [this] { return !m_Blocks.empty() || m_Draining; });
                    --m_Idle;
                }
                // Idle for its lifetime, or the pool drains.
                if (m_Blocks.empty())
                {
                    --m_Threads;
                    m_Ended.push_back(std::this_thread::get_id());
                    m_ThreadEnded.notify_all();
                    return;
                }
            }
            DispatchGlobalQueue::Block block = std::move(m_Blocks.front());
            m_Blocks.pop_front();
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
        }
    }

    // The handles of threads that ended while idle; each has left its last
    // lock, so joining it under m_Lock cannot wait for that lock.
    void JoinEndedThreads()
    {
        for (std::thread::id id : m_Ended)
            for (auto it = m_Handles.begin(); it != m_Handles.end(); ++it)
                if (it->get_id() == id)
                {
                    it->join();
                    m_Handles.erase(it);
                    break;
                }
        m_Ended.clear();
    }

    std::mutex m_Lock;
    std::condition_variable m_Work;
    std::condition_variable m_ThreadEnded;
    std::vector<std::thread> m_Handles;           // guarded by m_Lock
    std::vector<std::thread::id> m_Ended;         // guarded by m_Lock
    bool m_Draining = false;                      // guarded by m_Lock
    std::deque<DispatchGlobalQueue::Block> m_Blocks;  // guarded by m_Lock
    int m_Threads = 0;                               // guarded by m_Lock
    int m_Idle = 0;                                  // guarded by m_Lock
};
}

void DispatchGlobalQueue::Async(Block block)
{
    Pool::Shared().Add(std::move(block));
}

int DispatchGlobalQueue::GetThreadCount()
{
    return Pool::Shared().GetThreadCount();
}

bool DispatchGlobalQueue::Drain(double timeoutSeconds)
{
    return Pool::Shared().Drain(std::chrono::duration<double>(timeoutSeconds));
}

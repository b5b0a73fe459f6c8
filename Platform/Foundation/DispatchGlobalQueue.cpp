#include "Platform/Foundation/DispatchGlobalQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
            ++m_Threads;
            std::thread([this] { Run(); }).detach();
        }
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
                ++m_Idle;
                const bool woken = m_Work.wait_for(lock, kIdleLifetime, [this] { return !m_Blocks.empty(); });
                --m_Idle;
                if (!woken)
                {
                    --m_Threads;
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

    std::mutex m_Lock;
    std::condition_variable m_Work;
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

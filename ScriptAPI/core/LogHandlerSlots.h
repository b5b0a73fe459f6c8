#pragma once

#include <atomic>

// The three handler slots of the script-side log events: the handlers of
// main-thread messages, the handlers of every message, and the one legacy
// handler. A slot holds an immutable handler list (a script delegate chain):
// changing a list makes a new one and stores it, so a delivery that has read
// a list keeps using it whole.
//
// Thread safety: Add, Remove and the legacy registration are main-thread
// calls; Deliver runs on any logging thread and reads each slot once. The
// list slots are release-stored and acquire-loaded, the legacy slot is
// sequentially consistent. The lists' memory belongs to the caller's
// collector (script delegates); nothing here frees a list.
//
// `Lists` supplies the list operations, all returning a new list or one of
// their arguments: `Combine(a, b)` (b appended; either may be null) and
// `Remove(a, b)` (a without its last occurrence of b).
namespace KemraEngine
{
template<class List, class Lists>
class LogHandlerSlots
{
public:
    void AddMainThread(List* handler) { Append(m_MainThread, handler); }
    void AddAnyThread(List* handler) { Append(m_AnyThread, handler); }
    void RemoveMainThread(List* handler) { Take(m_MainThread, handler); }
    void RemoveAnyThread(List* handler) { Take(m_AnyThread, handler); }

    // Takes the stored legacy handler out of both lists, stores `handler`
    // (null too) and adds it to the any-thread list when `threaded`, else to
    // the main-thread list.
    void RegisterLegacy(List* handler, bool threaded)
    {
        List* previous = m_Legacy.load(std::memory_order_seq_cst);
        if (previous != nullptr)
        {
            Take(m_MainThread, previous);
            Take(m_AnyThread, previous);
        }
        m_Legacy.store(handler, std::memory_order_seq_cst);
        if (handler != nullptr)
            Append(threaded ? m_AnyThread : m_MainThread, handler);
    }

    // The main-thread list for a main-thread message (when not empty), then
    // the any-thread list (when not empty).
    template<class Invoke>
    void Deliver(bool onMainThread, Invoke&& invoke) const
    {
        if (onMainThread)
        {
            if (List* main = m_MainThread.load(std::memory_order_acquire))
                invoke(main);
        }
        if (List* any = m_AnyThread.load(std::memory_order_acquire))
            invoke(any);
    }

    List* MainThread() const { return m_MainThread.load(std::memory_order_acquire); }
    List* AnyThread() const { return m_AnyThread.load(std::memory_order_acquire); }
    List* Legacy() const { return m_Legacy.load(std::memory_order_seq_cst); }

private:
    static void Append(std::atomic<List*>& slot, List* handler)
    {
        slot.store(Lists::Combine(slot.load(std::memory_order_acquire), handler), std::memory_order_release);
    }
    static void Take(std::atomic<List*>& slot, List* handler)
    {
        slot.store(Lists::Remove(slot.load(std::memory_order_acquire), handler), std::memory_order_release);
    }

    std::atomic<List*> m_MainThread{nullptr};
    std::atomic<List*> m_AnyThread{nullptr};
    std::atomic<List*> m_Legacy{nullptr};
};
}

#pragma once

#include <atomic>
#include <cstdint>

class Mutex;

// Logs the failed registration of a full CallbackArray.
void ReportCallbackRegistrationFailure();
// The one lock that serialises Register, Unregister and Clear of every
// CallbackArray. Created on first use and never destroyed, so static
// initialisers and destructors of any unit may register and unregister.
Mutex& GetCallbackArrayWriteMutex();

// A fixed list of plain function pointers from which the engine raises one
// global event; nothing allocates. Slots 0..Count()-1 are in use, without
// gaps, in registration order. Constant-initialised: a global list is usable
// from any static initialiser, whatever the link order.
//
// Thread safety: lists change at run time while other threads raise them (the
// log list is raised by every logging thread), so every slot and the count are
// atomics: writers store with release, Invoke loads with acquire, and the
// writers themselves take GetCallbackArrayWriteMutex. A reader racing an
// Unregister may see an entry twice or miss one for that one call, never a
// torn pointer; a slot emptied under it is skipped.
template<class Function>
class CallbackArray
{
public:
    static constexpr int kMaxCallback = 64;

    constexpr CallbackArray() : m_Callbacks(), m_Count(0) {}
    CallbackArray(const CallbackArray&) = delete;
    CallbackArray& operator=(const CallbackArray&) = delete;

    // False, with a logged error, when all 64 slots are in use.
    bool Register(Function function);

    // Removes the first slot holding `function`, closing the gap so that the
    // later entries keep their order; nothing when there is none.
    void Unregister(Function function);

    // Calls every registered function in slot order. The count is read again
    // after each call, so a callback may register or unregister. Every
    // callback gets the same arguments, so none is moved from.
    template<class... Args>
    void Invoke(Args&&... args) const
    {
        for (uint32_t i = 0; i < m_Count.load(std::memory_order_acquire); ++i)
        {
            if (Function function = m_Callbacks[i].load(std::memory_order_acquire))
                function(args...);
        }
    }

    int Count() const { return int(m_Count.load(std::memory_order_acquire)); }
    Function operator[](int index) const { return m_Callbacks[index].load(std::memory_order_acquire); }

    // Empties the list. Only tests call it: nothing at run time clears a list
    // that other code registered into.
    void Clear();

private:
    std::atomic<Function> m_Callbacks[kMaxCallback];
    std::atomic<uint32_t> m_Count;
};

// The lock is taken through these two so that this header needs no Mutex.
void LockCallbackArrayWriters();
void UnlockCallbackArrayWriters();

template<class Function>
bool CallbackArray<Function>::Register(Function function)
{
    LockCallbackArrayWriters();
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    if (count >= uint32_t(kMaxCallback))
    {
        UnlockCallbackArrayWriters();
        ReportCallbackRegistrationFailure();
        return false;
    }
    // The slot before the count: a reader that sees the new count sees the entry.
    m_Callbacks[count].store(function, std::memory_order_release);
    m_Count.store(count + 1, std::memory_order_release);
    UnlockCallbackArrayWriters();
    return true;
}

template<class Function>
void CallbackArray<Function>::Unregister(Function function)
{
    LockCallbackArrayWriters();
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_Callbacks[i].load(std::memory_order_relaxed) != function)
            continue;
        for (uint32_t j = i + 1; j < count; ++j)
            m_Callbacks[j - 1].store(m_Callbacks[j].load(std::memory_order_relaxed), std::memory_order_release);
        // The count shrinks before the last slot is emptied; a reader that
        // still read the old count finds null there and skips it.
        m_Count.store(count - 1, std::memory_order_release);
        m_Callbacks[count - 1].store(nullptr, std::memory_order_release);
        break;
    }
    UnlockCallbackArrayWriters();
}

template<class Function>
void CallbackArray<Function>::Clear()
{
    LockCallbackArrayWriters();
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    m_Count.store(0, std::memory_order_release);
    for (uint32_t i = 0; i < count; ++i)
        m_Callbacks[i].store(nullptr, std::memory_order_release);
    UnlockCallbackArrayWriters();
}

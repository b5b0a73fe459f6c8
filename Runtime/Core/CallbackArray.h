#pragma once

#include <utility>

// Logs the failed registration of a full CallbackArray.
void ReportCallbackRegistrationFailure();

// A fixed list of plain function pointers from which the engine raises one
// global event; nothing allocates. Slots 0..Count()-1 are in use, without
// gaps, in registration order.
// Thread safety: registration happens while modules initialise and shut down,
// on the main thread; invoking may happen on the event's own thread.
template<class Function>
class CallbackArray
{
public:
    static constexpr int kMaxCallback = 64;

    constexpr CallbackArray() : m_Callbacks(), m_Count(0) {}

    // False, with a logged error, when all 64 slots are in use.
    bool Register(Function function)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackRegistrationFailure();
            return false;
        }
        m_Callbacks[m_Count++] = function;
        return true;
    }

    // Removes the first slot holding `function`; nothing when there is none.
    void Unregister(Function function)
    {
        for (int i = 0; i < m_Count; ++i)
        {
            if (m_Callbacks[i] != function)
                continue;
            for (int j = i + 1; j < m_Count; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            m_Callbacks[--m_Count] = nullptr;
            return;
        }
    }

    // Calls every registered function in slot order.
    template<class... Args>
    void Invoke(Args&&... args) const
    {
        for (int i = 0; i < m_Count; ++i)
            m_Callbacks[i](std::forward<Args>(args)...);
    }

    int Count() const { return m_Count; }
    Function operator[](int index) const { return m_Callbacks[index]; }

private:
    Function m_Callbacks[kMaxCallback];
    int m_Count;
};

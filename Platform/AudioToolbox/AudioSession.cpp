/*
 * Carries route changes from whichever thread posts them to the registered listeners on one
 * background thread. Post puts the reason in a queue and starts the thread the first time; Run
 * takes reasons out in order and Deliver calls the listeners. Two locks split the state:
 * m_QueueLock guards the queue and its counters, m_ListenersLock the registrations. The public
 * functions at the end check their arguments and forward to the single session.
 */
#include "Platform/AudioToolbox/AudioSession.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct Registration
{
    AudioSessionPropertyID property;
    AudioSessionPropertyListener listener;
    void* clientData;
    // All three fields make up the identity: one function registered with two different clientData
    // pointers is two registrations, called and removed separately.
    bool operator==(const Registration& other) const
    {
        return property == other.property && listener == other.listener && clientData == other.clientData;
    }
};

// The session: its listeners, and the changes waiting for the notification
// thread. The thread lives as long as the process (it is detached and waits
// for work), as the platform's own notification thread does.
class AudioSession
{
public:
    static AudioSession& Get()
    {
        // Never destroyed: the detached thread may still be waiting on it
        // while static destructors run.
        static AudioSession* s_Session = new AudioSession();
        return *s_Session;
    }

    void Add(const Registration& registration)
    {
        std::lock_guard<std::recursive_mutex> lock(m_ListenersLock);
        for (const Registration& existing : m_Listeners)
        {
            if (existing == registration)
                return;
        }
        m_Listeners.push_back(registration);
    }

    // Taking the listeners' lock waits for a call in progress, so no call of
    // a removed listener follows the removal.
    void Remove(const Registration& registration)
    {
        std::lock_guard<std::recursive_mutex> lock(m_ListenersLock);
        for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it)
        {
            if (*it == registration)
            {
                m_Listeners.erase(it);
                return;
            }
        }
    }

    void Post(int32_t reason)
    {
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            // Tested and set under the queue lock, so two first posts at once start one thread.
            // The new thread blocks on this lock until the reason is queued.
            if (!m_ThreadStarted)
            {
                m_ThreadStarted = true;
                std::thread([this] { Run(); }).detach();
            }
            m_Queue.push_back(reason);
            ++m_Posted;
        }
        m_Wake.notify_all();
    }

    bool WaitForDelivered(double seconds)
    {
        std::unique_lock<std::mutex> lock(m_QueueLock);
        // The target is fixed on entry: with 5 posted and 3 delivered it waits for the count to
        // reach 5, and a sixth post does not prolong the wait. Not for use inside a listener,
        // whose own change is counted only after it returns, so the wait would run to its time
        // limit.
        const uint64_t target = m_Posted;
        return m_Done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_Delivered >= target; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_QueueLock);
        for (;;)
        {
            m_Wake.wait(lock, [&] { return !m_Queue.empty(); });
            const int32_t reason = m_Queue.front();
            m_Queue.pop_front();
            // Released during delivery, so that a listener or another thread can post meanwhile.
            // The change is counted as delivered only once its listeners have returned.
            lock.unlock();
            Deliver(reason);
            lock.lock();
            ++m_Delivered;
            m_Done.notify_all();
        }
    }

    void Deliver(int32_t reason)
    {
        // One dictionary on this stack frame serves all listeners of the change; the pointer they
        // get is valid only during the call.
        PropertyListValue change;
        change.kind = PropertyListValue::kDictionary;
        change.dictionary.emplace_back(kAudioSession_AudioRouteChangeKey_Reason, PropertyListValue::Integer(reason, 'i'));
        // Held across the calls, which is what makes a removal from another thread wait. The mutex
        // is recursive so that a listener can add or remove registrations from inside its own
        // call.
        std::lock_guard<std::recursive_mutex> lock(m_ListenersLock);
        // A listener may remove itself while called: walk a copy, and skip
        // entries removed meanwhile.
        const std::vector<Registration> listeners = m_Listeners;
        for (const Registration& registration : listeners)
        {
            // Registrations for other properties are accepted and kept, but nothing is delivered
            // to them here. A listener added during this loop is not in the copy and first hears
            // the next change.
            if (registration.property != kAudioSessionProperty_AudioRouteChange || !IsRegistered(registration))
                continue;
            registration.listener(registration.clientData, registration.property, sizeof(change), &change);
        }
    }

    bool IsRegistered(const Registration& registration) const
    {
        for (const Registration& existing : m_Listeners)
        {
            if (existing == registration)
                return true;
        }
        return false;
    }

    std::recursive_mutex m_ListenersLock;
    std::vector<Registration> m_Listeners;  // guarded by m_ListenersLock
    std::mutex m_QueueLock;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<int32_t> m_Queue;  // guarded by m_QueueLock
    uint64_t m_Posted = 0;
    uint64_t m_Delivered = 0;
    bool m_ThreadStarted = false;
};

constexpr int32_t kParamError = -50;
}

int32_t AudioSessionAddPropertyListener(AudioSessionPropertyID property, AudioSessionPropertyListener listener,
    void* clientData)
{
    if (listener == nullptr)
        return kParamError;
    AudioSession::Get().Add(Registration{property, listener, clientData});
    return 0;
}

int32_t AudioSessionRemovePropertyListenerWithUserData(AudioSessionPropertyID property,
    AudioSessionPropertyListener listener, void* clientData)
{
    if (listener == nullptr)
        return kParamError;
    // Removing a registration that is not there changes nothing and also answers 0.
    AudioSession::Get().Remove(Registration{property, listener, clientData});
    return 0;
}

void AudioSessionPostRouteChange(int32_t reason)
{
    AudioSession::Get().Post(reason);
}

bool AudioSessionWaitForNotifications(double seconds)
{
    return AudioSession::Get().WaitForDelivered(seconds);
}

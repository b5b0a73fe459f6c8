#pragma once

#include <functional>
#include <string>
#include <vector>

// The default notification centre: observers of a name (and optionally of one
// sending object) are called in the order they were added, on the posting
// thread. The user-info value is the poster's; observers read it during the
// call only.
// Thread safety: main thread only.
struct NSNotification
{
    std::string name;
    const void* object;
    const void* userInfo;
};

class NSNotificationCenter
{
public:
    typedef std::function<void(const NSNotification&)> Observer;

    static NSNotificationCenter& Default();

    // `object` null observes every sender. Answers a token for RemoveObserver.
    int AddObserver(const std::string& name, const void* object, Observer observer);
    void RemoveObserver(int token);
    void Post(const std::string& name, const void* object, const void* userInfo = nullptr);
    size_t GetObserverCount() const { return m_Observers.size(); }
    void Reset() { m_Observers.clear(); }

private:
    struct Entry
    {
        int token;
        std::string name;
        const void* object;
        Observer observer;
    };
    std::vector<Entry> m_Observers;
    int m_NextToken = 1;
};

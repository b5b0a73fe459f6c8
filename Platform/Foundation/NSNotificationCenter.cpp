#include "Platform/Foundation/NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::Default()
{
    // Never destroyed: objects destroyed at exit may still post or leave.
    static NSNotificationCenter* s_Default = new NSNotificationCenter();
    return *s_Default;
}

int NSNotificationCenter::AddObserver(const std::string& name, const void* object, Observer observer)
{
    m_Observers.push_back(Entry{m_NextToken, name, object, std::move(observer)});
    return m_NextToken++;
}

void NSNotificationCenter::RemoveObserver(int token)
{
    m_Observers.erase(std::remove_if(m_Observers.begin(), m_Observers.end(),
                          [token](const Entry& entry) { return entry.token == token; }),
        m_Observers.end());
}

void NSNotificationCenter::Post(const std::string& name, const void* object, const void* userInfo)
{
    const NSNotification notification{name, object, userInfo};
    // An observer may add or remove observers: call those of the moment.
    const std::vector<Entry> observers = m_Observers;
    for (const Entry& entry : observers)
    {
        if (entry.name == name && (entry.object == nullptr || entry.object == object))
            entry.observer(notification);
    }
}

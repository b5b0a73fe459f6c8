/*
 * Keeps a list of observer, key path and context entries and calls the matching ones
 * synchronously, in the order added, when a subclass reports a change.
 */
#include "Platform/Foundation/NSKeyValueObserving.h"

#include <algorithm>

void NSKeyValueObservable::AddObserver(
    NSKeyValueObserver* observer, const std::string& keyPath, unsigned options, void* context)
{
    m_Observations.push_back(Observation{observer, keyPath, context});
    // The entry is already in the list here, so an observer may remove itself during this first
    // call.
    if ((options & NSKeyValueObservingOptionInitial) != 0)
        observer->ObserveValueForKeyPath(keyPath, this, ValueForKey(keyPath), context);
}

void NSKeyValueObservable::RemoveObserver(NSKeyValueObserver* observer, const std::string& keyPath)
{
    // Drops the oldest match alone: a pair added twice needs two removals.
    auto found = std::find_if(m_Observations.begin(), m_Observations.end(),
        [&](const Observation& o) { return o.observer == observer && o.keyPath == keyPath; });
    if (found != m_Observations.end())
        m_Observations.erase(found);
}

void NSKeyValueObservable::DidChangeValueForKey(const std::string& key)
{
    // A copy: an observer may stop observing while it is told.
    const std::vector<Observation> observations = m_Observations;
    const NSKeyValueChange change = ValueForKey(key);
    for (const Observation& o : observations)
        if (o.keyPath == key)
            o.observer->ObserveValueForKeyPath(key, this, change, o.context);
}

#pragma once

#include <string>
#include <vector>

// Key-value observation: an object that can be observed tells its observers
// when the value of a key changed; with the initial option an observer also
// hears the value it finds at the moment it starts observing.
// Thread safety: main thread only.
struct NSKeyValueChange
{
    // The new value: a number, or an object (null when the key holds none).
    long long number = 0;
    const void* object = nullptr;
    bool isNull = false;
};

constexpr unsigned NSKeyValueObservingOptionNew = 0x01;
constexpr unsigned NSKeyValueObservingOptionInitial = 0x04;

class NSKeyValueObserver
{
public:
    virtual ~NSKeyValueObserver() = default;
    virtual void ObserveValueForKeyPath(
        const std::string& keyPath, const void* object, const NSKeyValueChange& change, void* context) = 0;
};

class NSKeyValueObservable
{
public:
    virtual ~NSKeyValueObservable() = default;
    // The observer is borrowed and must be removed before it goes.
    void AddObserver(NSKeyValueObserver* observer, const std::string& keyPath, unsigned options, void* context);
    void RemoveObserver(NSKeyValueObserver* observer, const std::string& keyPath);
    size_t GetObservationCount() const { return m_Observations.size(); }

protected:
    virtual NSKeyValueChange ValueForKey(const std::string& key) const = 0;
    void DidChangeValueForKey(const std::string& key);

private:
    struct Observation
    {
        NSKeyValueObserver* observer;
        std::string keyPath;
        void* context;
    };
    std::vector<Observation> m_Observations;
};

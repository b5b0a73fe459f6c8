#pragma once

#include <atomic>
#include <cstdint>

// The shared per-script-class record that script components point at; what
// it caches comes with the script components. Reference-counted: the
// scripting manager's map holds one reference.
//
// Thread safety: the count is atomic; the rest is main thread only.
class MonoScriptCache
{
public:
    explicit MonoScriptCache(int32_t key) : m_Key(key), m_RefCount(1) {}

    int32_t GetKey() const { return m_Key; }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the cache.
    void Release();

private:
    ~MonoScriptCache() = default;

    int32_t m_Key;
    std::atomic<int> m_RefCount;
};

// A new cache with one reference, freed by its last Release.
MonoScriptCache* CreateMonoScriptCache(int32_t key);

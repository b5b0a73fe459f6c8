/*
 * Maps script member names to native functions in one process-wide table. Registration, with or
 * without a function, ends in Enter, which adds a name or overwrites its entry; resolving looks
 * the requested text up and copies the entry out. The map's keys are views of name copies that the
 * registry owns, so a name must live as long as its key does.
 */
#include "Platform/ScriptRuntime/InternalCalls.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <string_view>
#include <unordered_map>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"

namespace covane
{
namespace
{
typedef std::unordered_map<std::string_view, InternalCallEntry, std::hash<std::string_view>,
    std::equal_to<std::string_view>, stl_allocator<std::pair<const std::string_view, InternalCallEntry>, kMemMono>>
    CallMap;

struct Registry
{
    // Held for one hash lookup or insert only, so a spin lock: lighter than a
    // mutex on the path every script member takes once.
    std::atomic<bool> locked{false};
    CallMap calls;
    // Registered names are normally without a parameter list; while none
    // has one, a requested name with a list cannot match whole.
    size_t namesWithParameters = 0;
    std::atomic<uint64_t> lookups{0};
};

// Not recursive: a thread that takes the flag while already holding it spins forever. The acquire
// and release orders make one holder's map changes visible to the next.
class SpinLock
{
public:
    explicit SpinLock(std::atomic<bool>& flag) : m_Flag(flag)
    {
        while (m_Flag.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~SpinLock() { m_Flag.store(false, std::memory_order_release); }

private:
    std::atomic<bool>& m_Flag;
};

Registry& GetRegistry()
{
    static Registry* registry = KEMRA_NEW(Registry, kMemMono)();
    return *registry;
}

const char* CopyName(const char* name)
{
    size_t length = std::strlen(name);
    char* copy = static_cast<char*>(KEMRA_MALLOC(kMemMono, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}
}

uint64_t InternalCallSignatureHash(const char* signatureText)
{
    uint64_t hash = 1469598103934665603ull;
    // Each byte is mixed in by xor, then a multiply that wraps at 64 bits. Null and empty text
    // both give the starting value, which agrees with RegisterInternalCall storing "" for a null
    // signature.
    for (const char* p = signatureText; p != nullptr && *p != '\0'; ++p)
        hash = (hash ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
    return hash;
}

namespace
{
void Enter(const char* name, const InternalCallEntry& entry)
{
    Registry& registry = GetRegistry();
    SpinLock lock(registry.locked);
    auto found = registry.calls.find(std::string_view(name));
    if (found != registry.calls.end())
    {
        // Only the entry is replaced; the key keeps its first name copy, so nothing is allocated
        // and namesWithParameters stays right.
        found->second = entry;
        return;
    }
    registry.calls.emplace(std::string_view(CopyName(name)), entry);
    if (std::strchr(name, '(') != nullptr)
        ++registry.namesWithParameters;
}
}

void RegisterInternalCall(const char* name, InternalCallFunction function, const char* signature)
{
    if (name == nullptr || function == nullptr)
        return;
    Enter(name, InternalCallEntry{function, signature != nullptr ? signature : "", InternalCallSignatureHash(signature)});
}

void RegisterInternalCallDeclared(const char* name)
{
    if (name == nullptr)
        return;
    Enter(name, InternalCallEntry{nullptr, "", 0});
}

bool ResolveInternalCall(const char* requestedName, InternalCallEntry& out)
{
    if (requestedName == nullptr)
        return false;
    size_t length = std::strlen(requestedName);
    std::string_view requested(requestedName, length);
    const void* paren = std::memchr(requestedName, '(', length);
    Registry& registry = GetRegistry();
    registry.lookups.fetch_add(1, std::memory_order_relaxed);
    SpinLock lock(registry.locked);
    auto found = registry.calls.end();
    // A request for "A.B::C(int)" tries the whole text first, so an entry for that exact list wins
    // over plain "A.B::C". While no registered name has a list, that first search is skipped.
    if (paren == nullptr || registry.namesWithParameters > 0)
        found = registry.calls.find(requested);
    if (found == registry.calls.end() && paren != nullptr)
        found = registry.calls.find(requested.substr(0, static_cast<size_t>(static_cast<const char*>(paren) - requestedName)));
    if (found == registry.calls.end())
        return false;
    // Copied while the lock is held, so a later registration or clear cannot change what the
    // caller received.
    out = found->second;
    return true;
}

size_t InternalCallCount()
{
    Registry& registry = GetRegistry();
    SpinLock lock(registry.locked);
    return registry.calls.size();
}

uint64_t InternalCallLookupCount()
{
    return GetRegistry().lookups.load(std::memory_order_relaxed);
}

void ClearInternalCalls()
{
    Registry& registry = GetRegistry();
    SpinLock lock(registry.locked);
    // Clearing the map drops only the views, so the name copies are freed here. The lock covers
    // both steps, which keeps a lookup from comparing against a freed name. The lookup counter is
    // not reset.
    for (auto& item : registry.calls)
        KEMRA_FREE(kMemMono, const_cast<char*>(item.first.data()));
    registry.calls.clear();
    registry.namesWithParameters = 0;
}
}

#include "Platform/ScriptRuntime/InternalCalls.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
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
    Mutex mutex;
    CallMap calls;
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
    for (const char* p = signatureText; p != nullptr && *p != '\0'; ++p)
        hash = (hash ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
    return hash;
}

void RegisterInternalCall(const char* name, InternalCallFunction function, const char* signature)
{
    if (name == nullptr || function == nullptr)
        return;
    InternalCallEntry entry{function, signature != nullptr ? signature : "", InternalCallSignatureHash(signature)};
    Registry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    auto found = registry.calls.find(std::string_view(name));
    if (found != registry.calls.end())
    {
        found->second = entry;
        return;
    }
    registry.calls.emplace(std::string_view(CopyName(name)), entry);
}

bool ResolveInternalCall(const char* requestedName, InternalCallEntry& out)
{
    if (requestedName == nullptr)
        return false;
    std::string_view requested(requestedName);
    Registry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    auto found = registry.calls.find(requested);
    if (found == registry.calls.end())
    {
        size_t open = requested.find('(');
        if (open == std::string_view::npos)
            return false;
        found = registry.calls.find(requested.substr(0, open));
        if (found == registry.calls.end())
            return false;
    }
    out = found->second;
    return true;
}

size_t InternalCallCount()
{
    Registry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    return registry.calls.size();
}

void ClearInternalCalls()
{
    Registry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    for (auto& item : registry.calls)
        KEMRA_FREE(kMemMono, const_cast<char*>(item.first.data()));
    registry.calls.clear();
}
}

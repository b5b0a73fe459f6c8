#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ScriptingObject.h"

class Object;
struct ScriptTransferCommandCache;

// The per-script-class record that every behaviour and scriptable object of
// one class shares: the class, its script type (usable kind, or why the class
// cannot be used), and the method table in which the engine finds the
// script's message methods by index. A cache never changes after Create,
// with one exception: the slot of the class's script-field command lists,
// null at Create and installed once by the first script-field transfer.
//
// Reference-counted; the scripting manager's table holds one reference for
// as long as anybody else holds one.
//
// Thread safety: caches are built on the loading thread and on the main
// thread. GetScriptCacheMutex() guards the manager's table together with the
// reference changes that enter or leave it (Retain, Release); everything a
// cache holds is fixed once Create returns, except the command-list slot,
// which is written by one compare-and-swap from null and read lock-free.
class MonoScriptCache
{
public:
    // Entries 0-27 of the method table: the common messages, by name.
    static constexpr int kCommonMessageCount = 28;

    // Script types; 0, 1 and 2 are usable, negatives say why not.
    enum
    {
        kScriptTypeMonoBehaviour = 0,
        kScriptTypeScriptableObject = 1,
        kScriptTypeNotInitialized = -1,
        kScriptTypeNotDerived = -2,
        kScriptTypeClassNotFound = -3,
        kScriptTypeAbstract = -4,
        kScriptTypeInterface = -5,
        kScriptTypeGeneric = -6,
        kScriptTypeMissing = -7,
    };

    // Answers the method to store for a common slot, or the null method.
    // `owner` is the behaviour for messages, else null.
    typedef ScriptingMethod (*CommonMessageFinder)(const ScriptingMethod& candidate, ScriptingClassPtr klass,
        Object* owner);
    typedef void (*RPCRegistrationCallback)(const char* methodName);

    // A new cache with one reference: the class's method table built, with
    // script errors logged for methods that are ignored. `owner` (may be
    // null) is the context of those messages.
    static MonoScriptCache* Create(const char* keyText, ScriptingClassPtr klass, Object* owner);

    // Takes a reference and enters the cache into the scripting manager's
    // table when no cache of its class is there.
    void Retain();
    // Drops a reference; when only the table's is left, the table lets go
    // too, which frees the cache.
    void Release();

    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    ScriptingClassPtr GetClass() const { return m_Class; }
    int GetScriptType() const { return m_ScriptType; }
    uint32_t GetNameHash() const { return m_NameHash; }
    bool IsStateMachineBehaviour() const { return m_IsStateMachineBehaviour; }
    bool IsSharedBetweenAnimators() const { return m_IsSharedBetweenAnimators; }
    // Empty for an unusable class; else 28 common entries, then one per
    // built-in message in message-ID order.
    const dynamic_array<ScriptingMethod>& GetMethods() const { return m_Methods; }
    // The null method outside the table.
    ScriptingMethod GetMethod(int index) const;
    // The behaviour's supported-messages mask worked out from this table, or
    // kSupportedMessagesUnknown until a behaviour of the class first asks:
    // the table never changes once built, and activation asks every time.
    static constexpr uint32_t kSupportedMessagesUnknown = 0xFFFFFFFFu;
    std::atomic<uint32_t>& GetSupportedMessagesSlot() const { return m_SupportedMessages; }
    // The class's script-field command lists; the cache frees what it holds.
    std::atomic<ScriptTransferCommandCache*>& GetTransferCommandCacheSlot() { return m_TransferCommands; }

    // True when the method has `count` parameters and each is System.Object
    // or a class that expected class i is (or derives from); otherwise logs
    // the script error and answers false.
    static bool FindMethodWithSignature(const ScriptingMethod& method, ScriptingClassPtr klass,
        const ScriptingClassPtr* expected, int count, Object* owner);

    // Common slots 21-27 are named at start-up by the module that calls them;
    // null finder: the plain rules. Main thread, before caches are built.
    static void SetCommonMessageName(int index, CommonMessageFinder finder, const char* name);
    static const char* GetCommonMessageName(int index);
    static void SetRPCRegistrationCallback(RPCRegistrationCallback callback);

private:
    MonoScriptCache(uint32_t nameHash, ScriptingClassPtr klass);
    ~MonoScriptCache();
    void Build(Object* owner);
    void Destroy();

    std::atomic<int32_t> m_RefCount;
    ScriptingClassPtr m_Class;
    dynamic_array<ScriptingMethod> m_Methods;
    int32_t m_ScriptType;
    uint32_t m_NameHash;
    bool m_IsStateMachineBehaviour;
    bool m_IsSharedBetweenAnimators;
    std::atomic<ScriptTransferCommandCache*> m_TransferCommands;
    mutable std::atomic<uint32_t> m_SupportedMessages;
};

// Guards the scripting manager's cache table and the Retain/Release pairs
// that enter and leave it. Recursive.
Mutex& GetScriptCacheMutex();

// True for script types 0, 1 and 2.
inline bool IsValidScriptType(int type)
{
    return type >= 0 && type <= 2;
}

// "ClassNotFound" without a class, else "<image without .dll>:<namespace>:<name>"
// with the enclosing classes' names before the class's own, joined by "+".
void BuildScriptCacheKeyText(EngineString& out, ScriptingClassPtr klass);
// MurmurHash2A of the key text with seed 0xd00dd00d.
uint32_t ComputeScriptCacheHash(const char* keyText);

// The manager's cache of the class (matched by hash and class), or a new one;
// the caller retains it, under GetScriptCacheMutex() when other threads may
// build caches.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* owner);
// The two steps above under one lock: the cache, retained once for the caller.
MonoScriptCache* GetOrCreateRetainedScriptCache(ScriptingClassPtr klass, Object* owner);

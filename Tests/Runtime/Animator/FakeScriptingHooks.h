/*
 * Backs the playable scripting hooks with plain C++ records, so tests can see which script
 * callbacks ran, how often and on which thread. A test installs the hook table with a Scope and
 * passes a FakeObject as a script pointer; method lookup and frame calls then reach that record
 * through casts. Handles live in one global table that does not own its objects, so a record must
 * outlive its handles.
 */
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Core/MainThread.h"

// Script playables without a script runtime: objects and classes are
// addresses of the records below, handles count, and calls are recorded
// with the thread they ran on.
namespace fakescripting
{
struct FakeClass
{
    // Which of the four callbacks the class has, by name.
    bool prepareFrame = false;
    bool processFrame = false;
    bool onSetTime = false;
    bool onSetPlayState = false;
};

struct FakeObject
{
    // Has no default, so it must be given when the record is made; FindMethod reads the class
    // flags through it.
    FakeClass* klass;
    Playable* native = nullptr;
    std::atomic<int> prepareCalls{0};
    std::atomic<int> prepareCallsOffMainThread{0};
    std::atomic<int> processCalls{0};
    int lastFrameId = -1;
    ScriptingObjectPtr lastUserData = nullptr;
};

inline std::atomic<int> s_LiveHandles{0};
inline std::atomic<uint32_t> s_NextHandle{0};
inline std::map<uint32_t, FakeObject*> s_Handles;

inline ScriptingObjectPtr AsScript(FakeObject& object)
{
    return reinterpret_cast<ScriptingObjectPtr>(&object);
}
inline FakeObject& FromScript(ScriptingObjectPtr object)
{
    return *reinterpret_cast<FakeObject*>(object);
}

inline ScriptingGCHandle NewHandle(ScriptingObjectPtr object)
{
    // fetch_add returns the old value, so the first handle is 1 and 0 is not given out unless the
    // counter wraps.
    const uint32_t handle = s_NextHandle.fetch_add(1) + 1;
    s_Handles[handle] = &FromScript(object);
    s_LiveHandles.fetch_add(1);
    return handle;
}
inline void FreeHandle(ScriptingGCHandle handle)
{
    // Lowers the count only if an entry was really removed, so freeing the same handle twice
    // counts once.
    if (s_Handles.erase(handle) != 0)
        s_LiveHandles.fetch_add(-1);
}
inline ScriptingObjectPtr HandleTarget(ScriptingGCHandle handle)
{
    auto found = s_Handles.find(handle);
    // A freed or unknown handle gives null instead of a stale address.
    return found != s_Handles.end() ? AsScript(*found->second) : nullptr;
}
inline ScriptingClassPtr ClassOf(ScriptingObjectPtr object)
{
    return reinterpret_cast<ScriptingClassPtr>(FromScript(object).klass);
}
inline ScriptingClassPtr SameClass(ScriptingClassPtr klass)
{
    return klass;
}
inline ScriptingMethod FindMethod(ScriptingClassPtr klass, const char* name)
{
    const FakeClass& fake = *reinterpret_cast<const FakeClass*>(klass);
    const std::string method = name;
    const bool has = (method == "PrepareFrame" && fake.prepareFrame) || (method == "ProcessFrame" && fake.processFrame)
        || (method == "OnSetTime" && fake.onSetTime) || (method == "OnSetPlayState" && fake.onSetPlayState);
    ScriptingMethod found;
    // Any non-null address names "a method"; the slot tells which.
    found.method = has ? reinterpret_cast<const covane::Method*>(name) : nullptr;
    return found;
}
inline void SetNative(ScriptingObjectPtr wrapper, Playable* node)
{
    FromScript(wrapper).native = node;
}
inline void InvokeFrame(const ScriptingMethod& method, ScriptingObjectPtr target, const PlayableFrameData& frame,
    bool withUserData, ScriptingObjectPtr userData)
{
    FakeObject& object = FromScript(target);
    // FindMethod stored the address of the name itself as the method, so it reads back as text
    // here. The name passed to FindMethod must therefore stay alive, as a string literal does.
    const std::string name = reinterpret_cast<const char*>(method.method);
    object.lastFrameId = frame.frameId;
    if (name == "PrepareFrame")
    {
        object.prepareCalls.fetch_add(1);
        if (!CurrentThreadIsMainThread())
            object.prepareCallsOffMainThread.fetch_add(1);
    }
    else
    {
        object.processCalls.fetch_add(1);
        if (withUserData)
            object.lastUserData = userData;
    }
}

// Entries match the hook struct by position, so their order must follow it; null entries have no
// fake.
inline const PlayableScriptingHooks kHooks = {
    &NewHandle, &FreeHandle, &HandleTarget, nullptr, &ClassOf, &SameClass, &FindMethod, &SetNative, &InvokeFrame,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Installs the fake scripting for one scope.
struct Scope
{
    // The destructor sets null rather than the previous table, so scopes must not be nested: the
    // end of an inner one would leave the outer one without hooks.
    Scope() { SetPlayableScriptingHooks(&kHooks); }
    ~Scope() { SetPlayableScriptingHooks(nullptr); }
};
}

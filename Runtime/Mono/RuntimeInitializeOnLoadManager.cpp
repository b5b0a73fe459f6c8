/*
 * Runs the script methods listed in the player data around scene loading. The two scene callbacks
 * pass their load mode to RunForLoadMode, which finds the manager and runs its before or after
 * lists. Each list entry is an index into the method table, whose entry leads to a class entry and
 * from there to the assembly and namespace names used for the lookup. The callbacks are static and
 * registered globally, so class clean-up has to unregister them.
 */
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr int kFirstSceneLoadMode = 2;
constexpr int kInitializeOnLoadMode = 4;

template<class Vector>
bool InRange(const Vector& vector, int32_t index)
{
    // With three entries, 0 to 2 pass while -1 and 3 fail.
    return index >= 0 && (size_t)index < vector.size();
}

void RunForLoadMode(int loadMode, bool beforeSceneAwake)
{
    if (loadMode != kFirstSceneLoadMode && loadMode != kInitializeOnLoadMode)
        return;
    Object* manager = GetManagerFromContext(kRuntimeInitializeOnLoadManager);
    // The manager is looked up on each callback and may be absent; its class ID is tested because
    // the cast itself checks nothing.
    if (manager != nullptr && manager->GetClassID() == RuntimeInitializeOnLoadManager::kClassID)
        static_cast<RuntimeInitializeOnLoadManager*>(manager)->ExecuteInitializeOnLoad(beforeSceneAwake);
}
}

void RuntimeInitializeOnLoadManager::RegisterSceneLoadCallbacks()
{
    // Once, however often the classes are initialised.
    UnregisterSceneLoadCallbacks();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeSceneAwake.Register(&BeforeSceneLoadCallback);
    callbacks.afterSceneAwake.Register(&AfterSceneLoadCallback);
}

void RuntimeInitializeOnLoadManager::UnregisterSceneLoadCallbacks()
{
    GlobalCallbacks::Get().beforeSceneAwake.Unregister(&BeforeSceneLoadCallback);
    GlobalCallbacks::Get().afterSceneAwake.Unregister(&AfterSceneLoadCallback);
}

void RuntimeInitializeOnLoadManager::BeforeSceneLoadCallback(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode)
{
    (void)sceneHandle;
    (void)queue;
    RunForLoadMode(loadMode, true);
}

void RuntimeInitializeOnLoadManager::AfterSceneLoadCallback(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode)
{
    (void)sceneHandle;
    (void)queue;
    RunForLoadMode(loadMode, false);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool beforeSceneAwake)
{
    // Copies: a method may reach the manager while its list runs.
    const Order engine = beforeSceneAwake ? m_BeforeKemraMethodExecutionOrders : m_AfterKemraMethodExecutionOrders;
    // Both lists are copied before the first method runs, so a change an engine method makes to
    // the game list has no effect on this pass.
    const Order game = beforeSceneAwake ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders;
    ExecuteMethods(engine);
    ExecuteMethods(game);
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(const Order& order)
{
    // The list's own sequence is the call order. With three methods in the table, {2, 0, 7} runs
    // 2, then 0, and skips 7.
    for (int32_t methodIndex : order)
        ExecuteMethod(methodIndex);
}

void RuntimeInitializeOnLoadManager::ExecuteMethod(int32_t methodIndex) const
{
    // The tables are trusted as stored only as far as every index is checked.
    if (!InRange(m_ClassMethodInfos, methodIndex))
        return;
    const RuntimeInitializeClassMethodInfo& methodInfo = m_ClassMethodInfos[methodIndex];
    // Each index is checked before the entry it selects is read, since that entry supplies the
    // next index.
    if (!InRange(m_ClassInfos, methodInfo.m_ClassIndex))
        return;
    const RuntimeInitializeClassInfo& classInfo = m_ClassInfos[methodInfo.m_ClassIndex];
    if (!InRange(m_AssemblyNames, classInfo.m_AssemblyNameIndex) || !InRange(m_NamespaceNames, classInfo.m_NamespaceIndex))
        return;
    ScriptingClassPtr klass = FindScriptingClassQuiet(m_AssemblyNames[classInfo.m_AssemblyNameIndex].c_str(),
        m_NamespaceNames[classInfo.m_NamespaceIndex].c_str(), classInfo.m_ClassName.c_str());
    if (klass == nullptr)
        return;
    ScriptingMethod method;
    ScriptingMethodLookup(method, klass, methodInfo.m_MethodName.c_str(), -1);
    if (method.IsNull())
        return;
    // No target and no arguments: an instance method or one with parameters
    // raises its script exception, reported like any other.
    ScriptingInvocation invocation(method);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

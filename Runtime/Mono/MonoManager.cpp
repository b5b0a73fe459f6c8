/*
 * Opens the script assemblies named by the script manager asset and finds classes in them.
 * Awakening opens the images and calls the script-side exception catcher first, then rebuilds the
 * two class tables, and last installs the stack trace hook, which the destructor removes.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

MonoManager::MonoManager(MemoryLabel label) : ScriptingManager(label)
{
}

MonoManager::~MonoManager()
{
    RemoveScriptStackTraceHook();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(GetScripts(), "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RegisterUnhandledExceptionCatcher();
    RebuildCoreScriptingClasses(GetCoreClasses());
    RebuildClassIDToScriptingClass();
    InstallScriptStackTraceHook();
}

void MonoManager::OpenAssemblies()
{
    // Starting from all nulls keeps image i paired with name i even when a name is empty, and
    // drops the results of an earlier opening.
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (!m_AssemblyNames[i].empty())
            m_AssemblyImages[i] = ScriptingOpenAssemblyImage(m_AssemblyNames[i].c_str());
}

void MonoManager::RegisterUnhandledExceptionCatcher()
{
    OpenAssemblies();
    ScriptingInvocation invocation("KemraEngine.dll", "KemraEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    if (!invocation.method.IsNull())
    {
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

ScriptingClassPtr MonoManager::FindClass(const char* nameSpace, const char* name)
{
    // A core library class hides one of the same namespace and name in a listed assembly; among
    // those, the earlier assembly wins.
    if (ScriptingClassPtr core = ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name))
        return core;
    for (ScriptingImagePtr image : m_AssemblyImages)
        if (image != nullptr)
            if (ScriptingClassPtr klass = ScriptingClassFromName(image, nameSpace, name))
                return klass;
    return nullptr;
}

ScriptingClassPtr MonoManager::FindClass(const char* assemblyName, const char* nameSpace, const char* name)
{
    (void)assemblyName;
    return FindClass(nameSpace, name);
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int index) const
{
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || (size_t)index >= m_AssemblyImages.size())
        return nullptr;
    return m_AssemblyImages[(size_t)index];
}

MonoManager* GetMonoManagerIfAsset()
{
    // The dynamic cast yields null when the slot holds a manager of another type.
    return dynamic_cast<MonoManager*>(GetManagerFromContext(kMonoManager));
}

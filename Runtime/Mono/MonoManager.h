#pragma once

#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The script manager asset: the global manager (slot 5) read from the global
// managers file that lists the script assemblies to open, in load order, and
// every script asset of the project. Awakening opens the assemblies, lets the
// script side register its catcher of unhandled exceptions, builds the class
// tables and installs the log hook that adds script stack traces.
//
// Thread safety: main thread only (the cache table excepted, see
// ScriptingManager).
class MonoManager : public ScriptingManager
{
public:
    static constexpr int kClassID = 116;
    static constexpr bool kIsAbstract = false;
    typedef ScriptingManager Super;
    static const char* GetClassStringStatic() { return "MonoManager"; }

    typedef std::vector<EngineString, stl_allocator<EngineString, kMemScriptManager>> AssemblyNames;

    explicit MonoManager(MemoryLabel label);
    ~MonoManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int GetClassID() const override { return kClassID; }

    // Stored form, version 2: "m_Scripts" (set of PPtr<MonoScript>; a
    // repeated pointer collapses), then "m_AssemblyNames".
    DECLARE_OBJECT_SERIALIZE()

    // Opens the listed assemblies (an empty or unknown name keeps a null
    // image) and calls KemraEngine.UnhandledExceptionHandler.RegisterUECatcher
    // when it exists.
    void RegisterUnhandledExceptionCatcher();
    // The first half of the above: one image per listed name, in list order.
    void OpenAssemblies();
    // The core library first, then each opened image in list order (null
    // images skipped); null when none has the class.
    ScriptingClassPtr FindClass(const char* nameSpace, const char* name) override;
    // The assembly name takes no part in the search.
    ScriptingClassPtr FindClass(const char* assemblyName, const char* nameSpace, const char* name);
    int GetAssemblyCount() const override { return (int)m_AssemblyImages.size(); }
    // Null outside the list and for names that did not open.
    ScriptingImagePtr GetAssemblyImage(int index) const override;

    AssemblyNames& GetAssemblyNames() { return m_AssemblyNames; }
    const AssemblyNames& GetAssemblyNames() const { return m_AssemblyNames; }

private:
    AssemblyNames m_AssemblyNames;
    std::vector<ScriptingImagePtr, stl_allocator<ScriptingImagePtr, kMemScriptManager>> m_AssemblyImages;
};

// The manager in slot 5 as the script manager asset, or null.
MonoManager* GetMonoManagerIfAsset();

#pragma once

#include <cstdint>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/TextAsset.h"

// The asset that names a script class (assembly, namespace, class name) and
// carries its execution order; script components refer to it. It holds one
// reference to the shared cache of its class.
//
// Thread safety: the cache is built on the loading thread
// (AwakeFromLoadThreaded) or the main thread; everything else is main thread.
class MonoScript : public TextAsset
{
public:
    static constexpr int kClassID = 115;
    static constexpr bool kIsAbstract = false;
    typedef TextAsset Super;
    static const char* GetClassStringStatic() { return "MonoScript"; }

    explicit MonoScript(MemoryLabel label);
    ~MonoScript() override;

    // Releases the cache.
    void MainThreadCleanup() override;
    // Builds the cache unless the loading thread built it (mode bit 2).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    int GetClassFlag() const override { return 1; }
    int GetClassID() const override { return kClassID; }
    // The class name: the key text by which scripts are found.
    const EngineString& GetClassNameString() const override { return m_ClassName; }

    // Stored form, version 4: the text asset's fields, "m_ExecutionOrder",
    // "m_PropertiesHash", "m_ClassName", "m_Namespace", "m_AssemblyName",
    // "m_IsEditorScript". Data of version 1 or lower name the assembly by
    // "m_AssemblyIdentifier", translated on reading.
    DECLARE_OBJECT_SERIALIZE()

    // A registered script asset of a class (label BaseObject, a new run-time
    // instance ID), filled from the class and awakened, which builds its cache.
    static MonoScript* CreateForClass(ScriptingClassPtr klass);
    // Fills the names from the class: assembly = image name (extension "dll").
    void Init(ScriptingClassPtr klass);
    void Init(const char* className, const char* nameSpace, const char* assemblyName, bool isEditorScript);

    // Finds the class quietly by (assembly, namespace, class name), drops the
    // old cache and takes the class's shared one.
    void RebuildCache();
    // The cache's class, or null.
    ScriptingClassPtr GetClass() const;
    // The cache's script type; -1 without a cache.
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // "Namespace.Class", or the class name alone without a namespace.
    EngineString GetFullClassName() const;
    // Why the script cannot be used, as shown to the user; empty when it can.
    static EngineString ValidateClass(int scriptType, const char* className);

    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    const EngineString& GetScriptClassName() const { return m_ClassName; }
    const EngineString& GetNameSpace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript != 0; }

private:
    void ReleaseCache();
    // Old data: the assembly identifier into assembly and namespace.
    void ApplyAssemblyIdentifier(const EngineString& identifier);

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    uint8_t m_IsEditorScript;
};

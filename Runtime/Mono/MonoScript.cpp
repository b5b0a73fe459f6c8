/*
 * Ties a script asset to the shared cache of the class it names. Reading or Init fills the
 * assembly, namespace and class name; awakening then looks the class up by these names and takes
 * one reference to its cache, which later queries for class and script type go through. The names
 * must therefore be in place before AwakeFromLoad or AwakeFromLoadThreaded runs. Cleanup and
 * destruction both give the reference back.
 */
#include "Runtime/Mono/MonoScript.h"

#include <type_traits>

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr TransferMetaFlags kOrderMetaFlags = 16;
constexpr int kThreadedAwakeBit = 2;
}

MonoScript::MonoScript(MemoryLabel label)
    : TextAsset(label), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_IsEditorScript(0)
{
}

MonoScript::~MonoScript()
{
    ReleaseCache();
}

void MonoScript::ReleaseCache()
{
    // The field is cleared before the release, so a second call, such as the destructor after
    // MainThreadCleanup, finds null and does not release twice.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    if (cache != nullptr)
        cache->Release();
}

void MonoScript::MainThreadCleanup()
{
    ReleaseCache();
    Super::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With the bit set, AwakeFromLoadThreaded has done this work and a second lookup would be
    // wasted.
    if ((mode & kThreadedAwakeBit) == 0)
        RebuildCache();
}

void MonoScript::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    RebuildCache();
}

void MonoScript::RebuildCache()
{
    // A class that is not found gives null here, yet a cache is still made for it, with the script
    // type "missing".
    ScriptingClassPtr klass =
        FindScriptingClassQuiet(m_AssemblyName.c_str(), m_Namespace.c_str(), GetClassNameString().c_str());
    // The new reference is taken before the old one is dropped. When both are the same cache, the
    // opposite order could release its last user and force it to be built again.
    MonoScriptCache* cache = GetOrCreateRetainedScriptCache(klass, this);
    ReleaseCache();
    m_ScriptCache = cache;
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int MonoScript::GetScriptType() const
{
    // Without a cache the result is "not initialized", which ValidateClass turns into a message of
    // its own.
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : MonoScriptCache::kScriptTypeNotInitialized;
}

EngineString MonoScript::GetFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    // Namespace "Game" and class "Door" give "Game.Door".
    return m_Namespace + "." + m_ClassName;
}

EngineString MonoScript::ValidateClass(int scriptType, const char* className)
{
    // A null or empty name is shown as "Unknown", so the messages never format a null pointer.
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (scriptType)
    {
        case MonoScriptCache::kScriptTypeMissing:
            return "The referenced script on this Behaviour is missing!";
        case MonoScriptCache::kScriptTypeGeneric:
            return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case MonoScriptCache::kScriptTypeInterface:
            return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
        case MonoScriptCache::kScriptTypeAbstract:
            return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
        case MonoScriptCache::kScriptTypeClassNotFound:
            return FormatString("The class named '%s' does not exist!", name);
        case MonoScriptCache::kScriptTypeNotDerived:
            return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case MonoScriptCache::kScriptTypeNotInitialized:
            return FormatString("The class named '%s' is not yet initialized!", name);
        // Script types without a case here, among them the MonoBehaviour and ScriptableObject
        // ones, give an empty text, which means the script is usable.
        default:
            return EngineString();
    }
}

MonoScript* MonoScript::CreateForClass(ScriptingClassPtr klass)
{
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectFromClassID(kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    // Init must precede the awakening, because RebuildCache searches for the class by the names
    // set here.
    script->Init(klass);
    if (ScriptingManager* manager = GetScriptingManager())
        manager->RegisterScript(*script);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

void MonoScript::Init(ScriptingClassPtr klass)
{
    EngineString assembly;
    // An image named "Game" becomes "Game.dll" and "Game.dll" stays as it is. The size test runs
    // first because size() - 4 would wrap around for a shorter name. A null class leaves the
    // assembly name empty, without an extension.
    if (klass != nullptr)
    {
        const char* image = ScriptingImageGetName(ScriptingClassGetImage(klass));
        assembly = image != nullptr ? image : "";
        // The image name is the file name already when it carries the extension.
        if (assembly.size() < 4 || assembly.compare(assembly.size() - 4, 4, ".dll") != 0)
            assembly += ".dll";
    }
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : "";
    const char* nameSpace = klass != nullptr ? ScriptingClassGetNamespace(klass) : "";
    Init(name != nullptr ? name : "", nameSpace != nullptr ? nameSpace : "", assembly.c_str(), false);
}

void MonoScript::Init(const char* className, const char* nameSpace, const char* assemblyName, bool isEditorScript)
{
    SetScriptText(EngineString());
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript ? 1 : 0;
    m_PropertiesHash.Reset();
}

void MonoScript::ApplyAssemblyIdentifier(const EngineString& identifier)
{
    // The two special identifiers set both assembly and namespace. For others only the assembly
    // changes: "CSharp" gives "Assembly - CSharp.dll", and the namespace already read is kept.
    if (identifier == "Kemra Engine Special")
    {
        m_AssemblyName = "KemraEngine.dll";
        m_Namespace = "KemraEngine";
    }
    else if (identifier == "Kemra Editor Special")
    {
        m_AssemblyName = "KemraEditor.dll";
        m_Namespace = "KemraEditor";
    }
    else
    {
        m_AssemblyName = "Assembly - " + identifier + ".dll";
    }
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kOrderMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kOrderMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_Namespace, "m_Namespace");
    transfer.Transfer(m_AssemblyName, "m_AssemblyName");
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    // The one-byte flag before this would otherwise leave the following data unaligned.
    transfer.Align();
    // Only the type-tree reader ever sees an older version.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // This runs after m_AssemblyName is transferred, so that the translated name is the one
        // that remains.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            EngineString identifier;
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            // When the old property is absent, the names stay as they were read instead of being
            // built from an empty identifier.
            if (transfer.DidReadLastProperty())
                ApplyAssemblyIdentifier(identifier);
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

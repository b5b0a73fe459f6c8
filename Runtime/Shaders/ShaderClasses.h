#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/ShaderAssetHooks.h"

class Shader;
class Object;
class ShaderPropertySheet;

namespace Tesslar
{
class IntShader;
class Pass;
// Sets the global shader LOD limit to the largest int, on its first call
// after start-up or after CleanupGlobals.
void InitializeGlobalMaximumLOD();
// Re-arms InitializeGlobalMaximumLOD and frees the current shader name.
void CleanupGlobals();
}

namespace GrabPass
{
// Forgets the grab textures without returning them (shutdown).
void ResetGlobals();
// Returns the grab textures to the temporary pool; a camera calls it when done.
void ReleaseTemporaryTexture();
}

// A shader asset: its Tesslar text (the text asset's script), the compiled
// sub-programs read with it, the shaders it may fall back to, and the
// runtime shader built from the text, or the shared one of the error shader
// when that failed. Keeps the global LOD limit and the two queues of shaders
// whose subshader choice is redone at a safe point of the frame.
// Thread safety: constructed and awakened threaded on a loading thread
// (touching only itself); parsing, the queues, the LOD limit and the built-in
// shaders belong to the main thread.
class Shader : public TextAsset
{
public:
    static constexpr int kClassID = 48;
    static constexpr bool kIsAbstract = false;
    typedef TextAsset Super;
    static const char* GetClassStringStatic() { return "Shader"; }
    static constexpr const char* kErrorShaderName = "Internal-ErrorShader.shader";
    static constexpr const char* kClearShaderName = "Internal-Clear.shader";

    explicit Shader(MemoryLabel label);
    ~Shader() override;
    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    int GetClassID() const override { return kClassID; }
    // The name the text declares (empty until parsed); the stored object
    // name stays the base's.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    // Stored form: the text asset's fields, "decompressedSize",
    // "m_SubProgramBlob" (aligned), "m_Dependencies", "m_ShaderIsBaked"
    // (aligned). Reading decompresses the blob; writing leaves it out.
    DECLARE_OBJECT_SERIALIZE()
    // Stores the text and parses it at once; answers IsSupported.
    bool SetScript(const EngineString& text) override;

    // The name the text declares (empty until parsed).
    const EngineString& GetParsedName() const { return m_ParsedName; }
    Tesslar::IntShader* GetParsedShader() const { return m_ParsedShader; }
    // Counts every change of any shader's parsed form: what was learnt from
    // a parsed form holds while the count stays.
    static uint32_t GetParsedFormChanges() { return s_ParsedFormChanges.load(std::memory_order_relaxed); }
    // Takes `runtime` (null allowed) in place of the current one, which is destroyed unless shared.
    void SetParsedShader(Tesslar::IntShader* runtime);
    void ParseIfNeeded();
    // False while the shader draws with the error shader's runtime shader.
    bool IsSupported() const;
    int GetActiveSubShaderIndex() const;
    Tesslar::Pass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    int FindSubShaderWithTag(int tag, int value) const;
    bool IsBatchingDisabled(float lodFade) const;
    ShaderPropertySheet* CreatePropertySheet(MemoryLabel label) const;
    // False when the blob has no entry `index` lying whole inside it.
    bool GetSubProgramBlobEntry(int index, const uint8_t*& data, uint32_t& size) const;
    const dynamic_array<uint8_t>& GetSubProgramBlob() const { return m_SubProgramBlob; }
    // Takes decompressed sub-program data (the build step reads it while parsing).
    void SetSubProgramBlob(const dynamic_array<uint8_t>& blob) { m_SubProgramBlob = blob; }
    // What the build step writes as the stored form's blob: an LZ4 block and
    // the size it decompresses to. Without one, writing leaves compiled data out.
    void SetStoredSubProgramBlob(uint32_t decompressedSize, const dynamic_array<uint8_t>& compressed)
    {
        m_StoredDecompressedSize = decompressedSize;
        m_StoredSubProgramBlob = compressed;
    }
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    // The error shader.
    static Shader* GetDefault();
    static Tesslar::IntShader* GetDefaultParsedShader();
    static int GetGlobalMaximumLOD();
    // Changing it lets every live shader choose its subshader again.
    static void SetGlobalMaximumLOD(int lod);
    static void QueueForDefault(Shader* shader);
    static void QueueForSubShaderReselection(Shader* shader);
    // Drops unsupported subshaders of the reselect queue's shaders and puts
    // the reset queue's shaders on the default runtime shader.
    static void ProcessPendingSubShaderSelection();
    // Graphics shutdown: destroys the shared default runtime shader.
    static void CleanupDefaultShader();
    // The shader unit's start-up and shutdown pair: shutdown frees both
    // pending queues unprocessed; queuing afterwards starts new ones.
    static void StaticInitialize(void* userData);
    static void StaticCleanup(void* userData);

private:
    void Parse();
    void PostLoad();
    void FindShadowCasterPass();
    void DropRuntimeShader();
    void AssignParsedShader(Tesslar::IntShader* parsed)
    {
        m_ParsedShader = parsed;
        s_ParsedFormChanges.fetch_add(1, std::memory_order_relaxed);
    }

    static std::atomic<uint32_t> s_ParsedFormChanges;

    dynamic_array<uint8_t> m_StoredSubProgramBlob{kMemShader};
    uint32_t m_StoredDecompressedSize = 0;
    Tesslar::IntShader* m_ParsedShader;
    Tesslar::Pass* m_ShadowCasterPass;
    int32_t m_ShadowCasterPassIndex;
    EngineString m_ParsedName;
    dynamic_array<uint8_t> m_SubProgramBlob;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked;
    bool m_NeedsParsing;
};

// Parses a shader that still needs it (a fallback or used-pass candidate)
// without losing the name of the shader being built.
void ParseShaderKeepingName(Shader& shader);
// The old shader names and the current names they stand for; null for a
// name that is not an old one.
const char* LookupLegacyShaderName(const char* name);
// The shader a fallback or used pass names: with `fallbackMode` 1 only among
// `dependencies` (by parsed name, or the current name of an old one), else
// through the shader name map; mode 0 adds what it finds to `dependencies`.
Shader* FindShaderForFallback(const char* name, dynamic_array<PPtr<Shader>>& dependencies, int fallbackMode);

// Orders shader references by instance ID, the order the name map keeps.
struct PPtrShaderInstanceIDLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
};

// The name of every shader of the build: one name per shader reference,
// stored; and the lookup from name to references, derived from it.
struct NameToObjectMap
{
    typedef std::map<PPtr<Shader>, EngineString, PPtrShaderInstanceIDLess,
        stl_allocator<std::pair<const PPtr<Shader>, EngineString>, kMemShader>> ObjectToName;
    typedef std::multimap<EngineString, PPtr<Shader>, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, PPtr<Shader>>, kMemShader>> NameToObject;

    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;

    // Derives the lookup from m_ObjectToName, in its order.
    void RebuildLookup();

    DECLARE_SERIALIZE(NameToObjectMap)
};

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    // Reading empties the entries first; a repeated reference keeps its first name.
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    // A remap that writes back moves the references: the lookup follows them.
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
        RebuildLookup();
}

// The project's shader name map (manager slot 4): finds a shader of the
// build by the name its text declares, or by the name it had in older
// versions of the engine. Loaded with the global managers.
// Thread safety: main thread only.
class ScriptMapper : public GlobalGameManager
{
public:
    static constexpr int kClassID = 94;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "ScriptMapper"; }
    // Hide flags a later shader of a name must not carry all of to be preferred.
    static constexpr uint32_t kHiddenShaderFlags = 61;

    explicit ScriptMapper(MemoryLabel label) : GlobalGameManager(label) {}
    ~ScriptMapper() override {}
    int GetClassID() const override { return kClassID; }
    int GetClassFlag() const override { return 0; }
    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // Stored form: "m_Shaders" (left out when the transfer skips unloaded
    // preload shaders and this map does not preload), then "m_PreloadShaders".
    DECLARE_OBJECT_SERIALIZE()

    // The live shader registered under `name`, else under the current name
    // of an old one; null for none. Among several under one name the last
    // live one wins, unless it is hidden (all of kHiddenShaderFlags).
    Shader* FindShader(const char* name) const;
    // Enters a shader under a name (a shader already entered keeps its
    // first name), as the build writes the map.
    void AddShader(Shader* shader, const char* name);
    void AddShader(PPtr<Shader> shader, const char* name);
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    Shader* FindShaderExact(const char* name) const;

    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// The manager in slot 4; null before the global managers load.
ScriptMapper* GetScriptMapperPtr();

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Builds that strip unloaded shaders leave the map out unless it preloads them.
    constexpr uint32_t kSkipUnpreloadedShaders = 0x2000000;
    if (!((uint32_t)transfer.GetFlags() & kSkipUnpreloadedShaders) || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders", kHideInEditorMask);
}

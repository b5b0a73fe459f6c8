/*
 * Turns a shader asset's text into its runtime form and keeps that form up to date. Loading marks
 * the text, ParseIfNeeded builds an IntShader through Parse, and PostLoad then selects the
 * sub-shader and caches a shadow caster pass. A text that cannot be built falls back to one shared
 * default form, taken from the error shader, which a single asset must not delete. Requests to
 * reselect or reset a shader are queued by instance id and applied in
 * ProcessPendingSubShaderSelection. The remaining functions find shaders by present or legacy
 * names and guard the global parse name against nested parses.
 */
#include "Runtime/Shaders/ShaderClasses.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Files/Compressor.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/Tesslar.h"

KEMRA_DEFINE_HOOKS(ShaderAssetHooks)

namespace
{
// LZ4 never expands a stored byte into more than 255, plus its end marks.
constexpr uint64_t kLZ4MaxExpansion = 255;
constexpr uint64_t kLZ4MaxExtra = 16;

int s_GlobalMaximumLOD = INT_MAX;
bool s_GlobalMaximumLODInitialized = false;
// These two only cache pointers to assets; the Shader destructor clears them when their asset
// goes, so a freed shader is not handed out.
Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
// Shared by the shaders that could not be built. DropRuntimeShader compares against it before
// deleting, and CleanupDefaultShader is the place that frees it.
Tesslar::IntShader* s_DefaultParsedShader = nullptr;
// Null until a first entry is queued. The queues hold instance ids and not pointers, so each
// shader is looked up again at processing time and skipped if it is gone.
dynamic_array<int32_t>* s_ResetQueue = nullptr;
dynamic_array<int32_t>* s_ReselectQueue = nullptr;

void Enqueue(dynamic_array<int32_t>*& queue, Shader* shader)
{
    if (queue == nullptr)
        queue = KEMRA_NEW(dynamic_array<int32_t>, kMemShader)(kMemShader);
    queue->push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void ReleaseQueue(dynamic_array<int32_t>*& queue)
{
    if (queue != nullptr)
        KEMRA_DELETE(queue, kMemShader);
    queue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ShaderQueuesRecord(Shader::StaticInitialize, Shader::StaticCleanup, 0);

// Takes the queue, leaving none behind.
dynamic_array<int32_t>* TakeQueue(dynamic_array<int32_t>*& queue)
{
    dynamic_array<int32_t>* taken = queue;
    queue = nullptr;
    return taken;
}

// Only a hit ends the search: a missing hook or resource leaves the cache null, so the next call
// asks again. The class id is compared before the cast, since the hook returns a plain Object.
Shader* LoadBuiltinShader(Shader*& cached, const char* name)
{
    if (cached != nullptr)
        return cached;
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Shader::kClassID, name) : nullptr;
    cached = found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
    return cached;
}

void RefreshAllMaterials()
{
    if (void (*refresh)() = GetShaderAssetHooks().refreshAllMaterials)
        refresh();
}

// Gives null for id 0, for an id without an object and for an object of another class, so callers
// have a single null check to make.
Shader* AliveShader(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->GetClassID() == Shader::kClassID ? static_cast<Shader*>(object) : nullptr;
}

// Rows of the old shader names: those renamed only into "Legacy Shaders/".
const char* const kLegacyPrefixedNames[] = {
    "Diffuse", "Bumped Specular", "Bumped Diffuse", "VertexLit", "Parallax Specular", "Parallax Diffuse", "Specular",
    "Diffuse Detail", "Decal", "Reflective/Bumped Diffuse", "Reflective/VertexLit", "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse", "Reflective/Specular", "Reflective/Diffuse", "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular", "Reflective/Bumped Unlit", "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular", "Self-Illumin/Parallax Diffuse", "Self-Illumin/Specular", "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular", "Self-Illumin/VertexLit", "Transparent/Bumped Diffuse", "Transparent/VertexLit",
    "Transparent/Parallax Specular", "Transparent/Parallax Diffuse", "Transparent/Specular", "Transparent/Diffuse",
    "Transparent/Bumped Specular", "Transparent/Cutout/VertexLit", "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular", "Transparent/Cutout/Diffuse", "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse", "Lightmapped/VertexLit", "Lightmapped/Diffuse", "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse", "Lightmapped/Bumped Specular", "Diffuse Fast",
};

struct LegacyName
{
    const char* oldName;
    const char* currentName;
};

// The 78 rows in table order: rows 0-37 and 62-67 are the prefixed names.
const LegacyName* GetLegacyNames()
{
    static LegacyName s_Rows[78];
    // Owns the joined texts that the rows point into. The array has a fixed size, so the strings
    // do not move and their c_str() pointers hold.
    static EngineString s_Prefixed[44];
    static bool s_Built = false;
    if (s_Built)
        return s_Rows;
    static const LegacyName kOthers[] = {
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
        {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };
    // The loop below relies on these counts: 38 + 6 prefixed rows and 34 others fill the 78 rows
    // exactly, so neither counter runs past its list.
    static_assert(sizeof(kLegacyPrefixedNames) / sizeof(kLegacyPrefixedNames[0]) == 44, "44 prefixed rows");
    static_assert(sizeof(kOthers) / sizeof(kOthers[0]) == 34, "34 renamed rows");
    size_t prefixed = 0, other = 0;
    for (int row = 0; row < 78; ++row)
    {
        // The two lists are woven together by row number. Row 38 takes the first entry of kOthers,
        // row 62 goes on with entry 38 of the prefixed list, Lightmapped/VertexLit, and row 68
        // returns to kOthers at entry 24.
        const bool isPrefixed = row <= 37 || (row >= 62 && row <= 67);
        if (isPrefixed)
        {
            s_Prefixed[prefixed] = EngineString("Legacy Shaders/") + kLegacyPrefixedNames[prefixed];
            s_Rows[row] = LegacyName{kLegacyPrefixedNames[prefixed], s_Prefixed[prefixed].c_str()};
            ++prefixed;
        }
        else
        {
            s_Rows[row] = kOthers[other++];
        }
    }
    s_Built = true;
    return s_Rows;
}
}

// ---------------------------------------------------------------- the asset

std::atomic<uint32_t> Shader::s_ParsedFormChanges{0};

Shader::Shader(MemoryLabel label)
    : TextAsset(label), m_ParsedShader(nullptr), m_ShadowCasterPass(nullptr), m_ShadowCasterPassIndex(0),
      m_SubProgramBlob(kMemDynamicArray), m_Dependencies(kMemShader), m_ShaderIsBaked(false), m_NeedsParsing(false)
{
    if (s_DefaultParsedShader == nullptr)
        Tesslar::InitializeGlobalMaximumLOD();
    // Borrowed until the text is parsed; it may still be null, as when the error shader has not
    // been built yet.
    AssignParsedShader(s_DefaultParsedShader);
    // A loading thread leaves the post-load to the awake calls.
    if (CurrentThreadIsMainThread())
        PostLoad();
}

Shader::~Shader()
{
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    DropRuntimeShader();
}

void Shader::DropRuntimeShader()
{
    // The form belongs to this shader unless it is the shared default, which other shaders may
    // still be using.
    if (m_ParsedShader != nullptr && m_ParsedShader != s_DefaultParsedShader)
        KEMRA_DELETE(m_ParsedShader, kMemShader);
    AssignParsedShader(nullptr);
    // The cached pass points into the form just dropped, so it must go with it.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::SetParsedShader(Tesslar::IntShader* runtime)
{
    // Handing in the form already held is allowed: dropping it first would delete what is about to
    // be assigned. A different one replaces the old form and, unless it is the shared default,
    // belongs to this shader from here on.
    if (runtime != m_ParsedShader)
        DropRuntimeShader();
    AssignParsedShader(runtime);
    m_NeedsParsing = false;
    PostLoad();
}

void Shader::MainThreadCleanup()
{
    DropRuntimeShader();
    Super::MainThreadCleanup();
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ParseIfNeeded();
}

void Shader::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // No parsing happens at this point. The borrowed default is let go and the shader marked, so
    // that a later ParseIfNeeded, such as the one in AwakeFromLoad, builds the text.
    if (m_ParsedShader == s_DefaultParsedShader)
    {
        AssignParsedShader(nullptr);
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParsing = true;
    }
}

bool Shader::SetScript(const EngineString& text)
{
    RefreshAllMaterials();
    SetScriptText(text);
    // Forces a new build although a form from the former text may still be held; the result then
    // tells whether the new text was built or fell back to the default.
    m_NeedsParsing = true;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    ParseIfNeeded();
    return IsSupported();
}

void Shader::ParseIfNeeded()
{
    // Both conditions matter: a shader can have lost its form, after MainThreadCleanup for
    // example, without being marked.
    if (!m_NeedsParsing && m_ParsedShader != nullptr)
        return;
    Parse();
    PostLoad();
}

void Shader::Parse()
{
    const EngineString text = GetScript();
    m_NeedsParsing = false;
    DropRuntimeShader();

    Tesslar::ShaderErrors errors;
    Tesslar::IntShader* built = Tesslar::ParseAndBuildShader(
        text.c_str(), m_Dependencies, m_ShaderIsBaked, int(GetGfxDevice().GetRenderer()), this, errors);
    // Every GPU program that needs the compiled data has been made by now.
    m_SubProgramBlob.clear_dealloc();
    // The parse name is global and the next parse overwrites it, so it is copied at once.
    m_ParsedName = Tesslar::GetParseShaderName().c_str();

    // The default may itself be null here, as when the error shader fails to build before a
    // default exists; the shader is then left without a form.
    if (built == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Setting to default shader.\n", m_ParsedName.c_str());
        AssignParsedShader(s_DefaultParsedShader);
        return;
    }
    if (built->GetSubShaderCount() == 0)
    {
        ConsolePrintf("ERROR: Shader ");
        ConsolePrintf("%s - Has No SubShaders - Setting to default shader.\n", m_ParsedName.c_str());
        char message[256];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ParsedName.c_str());
        LogString(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        // It was not assigned to the shader, so DropRuntimeShader would not free it later.
        KEMRA_DELETE(built, kMemShader);
        AssignParsedShader(s_DefaultParsedShader);
        return;
    }
    AssignParsedShader(built);
}

void Shader::PostLoad()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedShader == nullptr)
        return;
    m_ParsedShader->SelectActiveSubShader();
    FindShadowCasterPass();
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedShader == nullptr)
        return;
    // Goes through the sub-shaders in order, not just the active one, and stops at the first that
    // has a caster. GetShadowCasterPass uses the result for sub-shaders that cast shadows without
    // a caster pass of their own.
    for (const Tesslar::SubShader* subShader : m_ParsedShader->GetSubShaders())
    {
        const int index = subShader->FindShadowCasterPass();
        if (index >= 0)
        {
            m_ShadowCasterPass = subShader->GetPass(index);
            m_ShadowCasterPassIndex = index;
            return;
        }
    }
}

bool Shader::IsSupported() const
{
    return m_ParsedShader != s_DefaultParsedShader;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetActiveSubShaderIndex() : 0;
}

Tesslar::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_ParsedShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ParsedShader->GetSubShaderCount())
        return nullptr;
    const Tesslar::SubShader& subShader = m_ParsedShader->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return nullptr;
    if (subShader.GetShadowCasterPassIndex() != -1)
    {
        passIndex = subShader.GetShadowCasterPassIndex();
        return subShader.GetPass(passIndex);
    }
    // The shader-wide caster may come from another sub-shader; passIndex then counts within that
    // one, not within subShaderIndex.
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int tag, int value) const
{
    if (m_ParsedShader == nullptr)
        return -1;
    for (int i = 0; i < m_ParsedShader->GetSubShaderCount(); ++i)
    {
        if (m_ParsedShader->GetSubShader(i).GetTag(tag) == value)
            return i;
    }
    return -1;
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    const int mode = m_ParsedShader != nullptr ? m_ParsedShader->GetDisableBatching() : 0;
    // Mode 1 turns batching off whatever the fade, mode 2 only during a LOD fade: with mode 2 a
    // fade of 0 gives false and 0.5 gives true.
    return mode == 1 || (mode == 2 && lodFade != 0.0f);
}

ShaderPropertySheet* Shader::CreatePropertySheet(MemoryLabel label) const
{
    if (m_ParsedShader != nullptr)
        return m_ParsedShader->CopyDefaultProperties(label);
    return KEMRA_NEW(ShaderPropertySheet, kMemShader)(label);
}

bool Shader::GetSubProgramBlobEntry(int index, const uint8_t*& data, uint32_t& size) const
{
    const uint64_t blobSize = m_SubProgramBlob.size();
    if (blobSize < 4 || index < 0)
        return false;
    uint32_t count;
    // The blob opens with a 32-bit count, then one row of 8 bytes per entry with offset and
    // length. Copying with memcpy avoids reading through a misaligned pointer.
    std::memcpy(&count, m_SubProgramBlob.data(), sizeof(count));
    // The entry's row must lie in the blob, and its bytes as well.
    const uint64_t row = 4 + 8 * uint64_t(index);
    // Index 2 has its row at 4 + 16 = 20, so the blob needs at least 28 bytes for it. An index of
    // count or more is refused even if the bytes are there.
    if (uint64_t(index) >= count || row + 8 > blobSize)
        return false;
    uint32_t offset, length;
    std::memcpy(&offset, m_SubProgramBlob.data() + row, sizeof(offset));
    std::memcpy(&length, m_SubProgramBlob.data() + row + 4, sizeof(length));
    // Added in 64 bits, because the sum of two 32-bit values can wrap and then pass as small. The
    // offset counts from the start of the blob.
    if (uint64_t(offset) + uint64_t(length) > blobSize)
        return false;
    // The pointer leads into the blob itself and holds only until Parse or a reading Transfer
    // clears it. On the failures above both outputs are left untouched.
    data = m_SubProgramBlob.data() + offset;
    size = length;
    return true;
}

// The stored blob is LZ4; a size it cannot reach, or a block that does not
// give exactly that size, leaves no blob.
static void DecompressSubProgramBlob(Shader& shader, uint32_t decompressedSize, const dynamic_array<uint8_t>& stored,
    dynamic_array<uint8_t>& blob)
{
    blob.clear_dealloc();
    if (decompressedSize == 0 || stored.empty())
        return;
    // Refuses the size before memory is taken for it: 10 stored bytes can give at most 255 * 10 +
    // 16 = 2566, so a claim of 2567 is dropped.
    if (uint64_t(decompressedSize) > kLZ4MaxExpansion * stored.size() + kLZ4MaxExtra)
    {
        LogString(FormatString("Shader '%s': the compiled programs claim %u bytes, more than %u stored bytes can "
                               "hold; they are dropped",
                      shader.NamedObject::GetName(), decompressedSize, uint32_t(stored.size()))
                      .c_str(),
            0, __FILE__, __LINE__, kLogModeError, shader.GetInstanceID());
        return;
    }
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    blob.resize_uninitialized(decompressedSize);
    uint32_t sourceSize = uint32_t(stored.size());
    uint32_t produced = decompressedSize;
    const bool ok = decompressor->Decompress(stored.data(), &sourceSize, blob.data(), &produced);
    DestroyDecompressor(decompressor, kMemTempAlloc);
    // The buffer was not initialised, so a short result would leave arbitrary bytes at its end;
    // anything but the exact size is thrown away.
    if (!ok || produced != decompressedSize)
        blob.clear_dealloc();
}

// Reading and writing must go through the fields in the same order, with Align at the same places.
// The compressed bytes are read into a local array and unpacked at the end; the copies kept for
// writing are not touched.
template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    uint32_t decompressedSize = 0;
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        decompressedSize = m_StoredDecompressedSize;
        stored = m_StoredSubProgramBlob;
    }
    transfer.Transfer(decompressedSize, "decompressedSize");
    transfer.Transfer(stored, "m_SubProgramBlob");
    transfer.Align();
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsReading)
    {
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        transfer.Align();
        DecompressSubProgramBlob(*this, decompressedSize, stored, m_SubProgramBlob);
    }
    else
    {
        // Compiled data is not written back (only a blob the build step
        // handed over), and what is written is baked.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)

// ---------------------------------------------------------------- globals

Shader* Shader::GetErrorShader()
{
    Shader* shader = LoadBuiltinShader(s_ErrorShader, kErrorShaderName);
    // The first call builds the error shader and makes its form the shared default. Until then a
    // shader that fails to build is left with a null form instead.
    if (shader != nullptr && s_DefaultParsedShader == nullptr)
    {
        shader->ParseIfNeeded();
        s_DefaultParsedShader = shader->GetParsedShader();
    }
    return shader;
}

Shader* Shader::GetClearShader()
{
    return LoadBuiltinShader(s_ClearShader, kClearShaderName);
}

Shader* Shader::GetDefault()
{
    return GetErrorShader();
}

Tesslar::IntShader* Shader::GetDefaultParsedShader()
{
    return s_DefaultParsedShader;
}

int Shader::GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == s_GlobalMaximumLOD)
        return;
    s_GlobalMaximumLOD = lod;
    ObjectArray shaders;
    Object::FindObjectsOfClass(kClassID, shaders, false);
    for (Object* object : shaders)
    {
        Shader& shader = static_cast<Shader&>(*object);
        if (shader.m_ParsedShader != nullptr)
            shader.m_ParsedShader->SelectActiveSubShader();
    }
}

void Shader::QueueForDefault(Shader* shader)
{
    Enqueue(s_ResetQueue, shader);
}

void Shader::QueueForSubShaderReselection(Shader* shader)
{
    Enqueue(s_ReselectQueue, shader);
}

void Shader::ProcessPendingSubShaderSelection()
{
    if (s_ResetQueue == nullptr && s_ReselectQueue == nullptr)
        return;
    // Reselection runs first, because a shader it leaves empty is queued for the default and is
    // then reset in this same call. Taking the queue leaves a null pointer, so a new entry starts
    // a new queue and does not grow the one being walked.
    if (dynamic_array<int32_t>* reselect = TakeQueue(s_ReselectQueue))
    {
        for (int32_t id : *reselect)
        {
            Shader* shader = AliveShader(id);
            if (shader == nullptr || shader->m_ParsedShader == nullptr || shader->m_ParsedShader == s_DefaultParsedShader)
                continue;
            Tesslar::IntShader& runtime = *shader->m_ParsedShader;
            runtime.RemoveUnsupportedSubShaders();
            // Selection follows removal, so no index is left past the list.
            runtime.SelectActiveSubShader();
            // The cached pass may have belonged to a removed sub-shader, so it is searched for
            // again.
            if (shader->m_ShadowCasterPass != nullptr)
                shader->FindShadowCasterPass();
            if (runtime.GetSubShaderCount() == 0)
                QueueForDefault(shader);
        }
        KEMRA_DELETE(reselect, kMemShader);
    }
    if (dynamic_array<int32_t>* reset = TakeQueue(s_ResetQueue))
    {
        for (int32_t id : *reset)
        {
            Shader* shader = AliveShader(id);
            if (shader == nullptr || shader->m_ParsedShader == s_DefaultParsedShader)
                continue;
            shader->DropRuntimeShader();
            shader->AssignParsedShader(s_DefaultParsedShader);
        }
        KEMRA_DELETE(reset, kMemShader);
    }
    RefreshAllMaterials();
}

void Shader::StaticInitialize(void*)
{
    // The queues are made by the first shader queued.
}

void Shader::StaticCleanup(void*)
{
    ReleaseQueue(s_ResetQueue);
    ReleaseQueue(s_ReselectQueue);
}

void Shader::CleanupDefaultShader()
{
    // Users of the default are detached before it is deleted; the error shader is reached through
    // its own pointer and not left to the search below.
    if (s_ErrorShader != nullptr && s_ErrorShader->m_ParsedShader == s_DefaultParsedShader)
        s_ErrorShader->AssignParsedShader(nullptr);
    // Shaders still sharing it lose it too, rather than pointing at freed memory.
    ObjectArray shaders;
    Object::FindObjectsOfClass(kClassID, shaders, false);
    for (Object* object : shaders)
    {
        Shader& shader = static_cast<Shader&>(*object);
        if (shader.m_ParsedShader == s_DefaultParsedShader)
        {
            shader.AssignParsedShader(nullptr);
            shader.m_ShadowCasterPass = nullptr;
        }
    }
    KEMRA_DELETE(s_DefaultParsedShader, kMemShader);
    s_DefaultParsedShader = nullptr;
    s_ErrorShader = nullptr;
    s_ClearShader = nullptr;
    StaticCleanup(nullptr);
    Tesslar::CleanupGlobals();
}

namespace Tesslar
{
void InitializeGlobalMaximumLOD()
{
    // Shaders made before a default exists come through here one after another, so the flag keeps
    // a limit chosen with SetGlobalMaximumLOD in between from being set back to INT_MAX.
    if (s_GlobalMaximumLODInitialized)
        return;
    s_GlobalMaximumLODInitialized = true;
    s_GlobalMaximumLOD = INT_MAX;
}

void CleanupGlobals()
{
    s_GlobalMaximumLODInitialized = false;
    SetParseShaderName("");
}
}

// ---------------------------------------------------------------- names

void ParseShaderKeepingName(Shader& shader)
{
    // A copy is needed, because the parse below may overwrite the global name while an outer parse
    // is still using it.
    const EngineString current = Tesslar::GetParseShaderName().c_str();
    shader.ParseIfNeeded();
    Tesslar::SetParseShaderName(current.c_str());
}

// Compares case and spaces exactly and takes the first match: "Diffuse" gives "Legacy
// Shaders/Diffuse", and " Glossy" with its leading space gives "Legacy Shaders/Specular". Null
// means the table has no such old name; the argument itself must not be null.
const char* LookupLegacyShaderName(const char* name)
{
    const LegacyName* rows = GetLegacyNames();
    for (int row = 0; row < 78; ++row)
    {
        if (std::strcmp(rows[row].oldName, name) == 0)
            return rows[row].currentName;
    }
    return nullptr;
}

Shader* FindShaderForFallback(const char* name, dynamic_array<PPtr<Shader>>& dependencies, int fallbackMode)
{
    const EngineString current = Tesslar::GetParseShaderName().c_str();
    Shader* found = nullptr;
    // Mode 1 looks only among the listed dependencies, the other modes ask the script mapper. Mode
    // 0 also adds its find to the list that mode 1 searches.
    if (fallbackMode == 1)
    {
        const char* legacy = LookupLegacyShaderName(name);
        for (size_t i = 0; i < dependencies.size() && found == nullptr; ++i)
        {
            Shader* candidate = dependencies[i];
            if (candidate == nullptr)
                continue;
            // The parsed name is set by parsing, so candidates that come before the match are
            // built too.
            ParseShaderKeepingName(*candidate);
            const EngineString& parsedName = candidate->GetParsedName();
            // Either name ends the search, so the order of the list decides, unlike FindShader,
            // which tries the exact name on all shaders first.
            if (parsedName == name || (legacy != nullptr && parsedName == legacy))
                found = candidate;
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        found = mapper->FindShader(name);
    Tesslar::SetParseShaderName(current.c_str());
    if (found != nullptr)
    {
        ParseShaderKeepingName(*found);
        if (fallbackMode == 0)
        {
            const int32_t id = found->GetInstanceID();
            const bool listed = std::any_of(dependencies.begin(), dependencies.end(),
                [id](const PPtr<Shader>& dependency) { return dependency.GetInstanceID() == id; });
            if (!listed)
                dependencies.push_back(PPtr<Shader>(found));
        }
    }
    return found;
}

// ---------------------------------------------------------------- grab passes

namespace GrabPass
{
// No grab has a camera to grab from yet, so no texture is ever held.
void ResetGlobals() {}
void ReleaseTemporaryTexture() {}
}

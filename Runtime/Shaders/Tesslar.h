#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ParsedShaderRecords.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TesslarProgram.h"

class Shader;
struct ShaderPassContext;

typedef dynamic_array<PPtr<Shader>> ShaderDependencyList;

// The runtime form of a shader: subshaders in order, each a list of shared
// passes, each pass a render state with its stage programs. Built from the
// parsed records, then owned by its shader asset.
// Thread safety: main thread (building, selection, validation, application);
// only program reference counts are atomic.
namespace Tesslar
{

// Light modes by index, with the render-path group each serves
// (0 vertex-lit, 1 lightmapped vertex-lit, 2 forward, 3 prepass, 4 deferred, 5 none).
enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeForwardAdd = 5,
    kLightModeShadowCaster = 8,
    kLightModeMeta = 11,
    kLightModeCount = 12,
};
const char* GetLightModeName(int lightMode);
int GetLightModeRenderPathGroup(int lightMode);

// One set of device state objects for one state key (owned by the device).
struct StateVariant
{
    int32_t key;
    DeviceBlendState* blend;
    DeviceDepthState* depth;
    DeviceRasterState* raster;
    DeviceStencilState* stencil;
};

// A pass's render state: its values (constants or properties), the state
// objects made for each combination of property values, and its stage
// programs. The build step fills the values.
class ShaderState
{
public:
    enum StencilValue
    {
        kStencilCompare = 0,
        kStencilPass = 1,
        kStencilFail = 2,
        kStencilZFail = 3,
    };
    static constexpr int kStageCount = 6;

    ShaderState();
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Stores a usable program (taking a reference) or notes it missing.
    void SetStageProgram(int stage, Program* program);
    void PruneUnsupportedVariants();
    bool UsesShadowKeywords() const;
    // Picks each stage's variant for the context's keywords (out: six, null
    // where none); falls to the error shader's first pass when the state has
    // no usable program left.
    void PrepareProgramVariants(Shader* shader, const ShaderPassContext& context, SubProgram* out[kStageCount]);

    void CollectPropertyIDs(const ShaderPropertySheet* shaderSheet, dynamic_array<int32_t>& shaderPropertyIDs);
    // The key of the values `ids` resolve to; 0 for none.
    static int32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* local,
        const ShaderPropertySheet* global);
    void GetOrCreateStateVariant(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
    bool IsSupportedByDevice() const;
    const ChannelAssigns* Apply(int32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderPassContext& context,
        Shader* shader);

    dynamic_array<StateVariant> stateVariants;
    FloatValue stencilRef;
    Program* programs[kStageCount];
    dynamic_array<ShaderKeywordSet> unsupportedKeywordSets;
    bool programMissing;
    dynamic_array<int32_t> propertyIDs;
    bool hasExternalProperties;
    FloatValue blendSrc, blendDst, blendSrcAlpha, blendDstAlpha;
    FloatValue blendOp, blendOpAlpha;
    FloatValue colorMask;
    FloatValue alphaToMask;
    FloatValue zWrite, zTest;
    FloatValue cull;
    FloatValue offsetUnits, offsetFactor;
    FloatValue stencilReadMask, stencilWriteMask;
    FloatValue stencilBoth[4], stencilFront[4], stencilBack[4];
    int32_t lightMode;
    int32_t gpuProgramID;
};

// A pass: a normal pass sets programs and states, a grab pass copies the
// picture into a texture, a use-pass is a placeholder the build step
// replaces. Shared between subshaders by a (main-thread) reference count.
class Pass
{
public:
    enum Kind
    {
        kNormal = 0,
        kUsePass = 1,
        kGrab = 2,
    };

    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { ++m_RefCount; }
    // The release that drops the last reference destroys the pass.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    void ComputeLightModeAndOptions();
    bool IsSupported() const;
    // Sets the pass up on the current device; answers how the vertex-stage
    // program's inputs are fed, or null.
    const ChannelAssigns* ApplyPass(int32_t stateKey, const ShaderPropertySheet* materialSheet,
        ShaderPassContext& context, Shader* shader);
    uint32_t ComputePropertiesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* local,
        const ShaderPropertySheet* global);

    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    int GetKind() const { return m_Kind; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    // The tag's value id, -1 when the pass lacks it.
    int GetTag(int tag) const;
    bool HasSoftVegetation() const { return m_SoftVegetation; }
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int name) { m_GrabTextureName = name; }
    ShaderPropertyNameSet& GetPropertyNames() { return m_PropertyNames; }
    // The pass type variant lists name (its light mode).
    int GetPassType() const { return m_State.lightMode; }
    // Only normal passes set up programs; the others are never warmed up.
    bool IsExcluded() const { return m_Kind != kNormal; }

    // Only Release destroys a pass.
    ~Pass() = default;

private:
    void Grab(ShaderPassContext& context);

    ShaderState m_State;
    EngineString m_Name;
    int32_t m_Kind;
    int32_t m_RefCount;
    bool m_SoftVegetation;
    ShaderTagMap m_Tags;
    int32_t m_GrabTextureName;
    ShaderPropertyNameSet m_PropertyNames;
};

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // A new subshader sharing `source`'s passes, tags and LOD; derived
    // information is cleared.
    static SubShader* CopyShared(const SubShader& source);

    // Takes the caller's reference to `pass`.
    void AddPass(Pass* pass);
    int GetPassCount() const { return m_PassCount; }
    Pass* GetPass(int index) const { return m_Passes[size_t(index)]; }
    void CollectPassesByName(const char* name, dynamic_array<Pass*>& out) const;
    // False when the subshader must go: an unsupported pass without a light
    // mode (or of a vertex-lit one), or nothing left after removing the
    // render paths of unsupported passes.
    bool ValidatePasses();
    int FindShadowCasterPass() const;
    void ComputeDerivedInfo();

    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int GetTag(int tag) const;
    int GetRenderPathMask() const { return m_RenderPathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool GetForwardAddShadows() const { return m_ForwardAddShadows; }
    bool HasLitPasses() const { return m_HasLitPasses; }
    bool CastsShadows() const { return m_CastShadows; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    int GetQueue() const { return m_Queue; }

private:
    void RemovePassAt(int index);

    dynamic_array<Pass*> m_Passes;
    int32_t m_PassCount;
    ShaderTagMap m_Tags;
    int32_t m_LOD;
    int32_t m_RenderPathMask;
    bool m_HasForwardAddPass;
    bool m_ForwardAddShadows;
    bool m_HasLitPasses;
    bool m_CastShadows;
    int32_t m_ShadowCasterPassIndex;
    int32_t m_Queue;
};

class IntShader
{
public:
    static constexpr int kRenderPathCount = 5;
    typedef std::vector<SubShader*, stl_allocator<SubShader*, kMemShader>> SubShaders;
    typedef std::pair<EngineString, EngineString> Dependency;
    typedef std::vector<Dependency, stl_allocator<Dependency, kMemShader>> Dependencies;

    IntShader();
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // Takes ownership of `subShader`.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[size_t(index)]; }
    const SubShaders& GetSubShaders() const { return m_SubShaders; }

    int GetTagValue(int tag, bool activeOnly) const;
    int GetSubShaderQueue(int index) const;
    ShaderPropertySheet* CopyDefaultProperties(MemoryLabel label) const;
    void SelectActiveSubShader();
    // Appends shared copies of the fallback shader's subshaders.
    void SetupFallback(ShaderDependencyList& dependencies, int fallbackMode);
    void RemoveUnsupportedSubShaders();
    void FinishSetup(ShaderDependencyList& dependencies, int fallbackMode);
    void CreateStateVariants(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);

    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int GetSubShaderForPath(int group) const { return m_SubShaderForPath[group]; }
    int GetQueue() const { return m_Queue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int lod) { m_MaximumLOD = lod; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int GetDisableBatching() const { return m_DisableBatching; }
    bool HasLitPasses() const { return m_HasLitPasses; }
    const dynamic_array<int32_t>& GetPropertyIDs() const { return m_PropertyIDs; }
    // Borrowed; null while the shader declares nothing.
    const ShaderPropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    // Takes the caller's reference.
    void SetDefaultProperties(ShaderPropertySheet* sheet);
    const EngineString& GetCustomEditor() const { return m_CustomEditor; }
    void SetCustomEditor(const char* name) { m_CustomEditor = name; }
    const EngineString& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const char* name) { m_FallbackName = name; }
    Dependencies& GetDependencies() { return m_Dependencies; }

private:
    SubShaders m_SubShaders;
    int32_t m_SubShaderForPath[kRenderPathCount];
    int32_t m_ActiveSubShader;
    int32_t m_Queue;
    int32_t m_MaximumLOD;
    bool m_IgnoreProjector;
    int32_t m_DisableBatching;
    bool m_HasLitPasses;
    dynamic_array<int32_t> m_PropertyIDs;
    ShaderPropertySheet* m_DefaultProperties;
    EngineString m_CustomEditor;
    EngineString m_FallbackName;
    Dependencies m_Dependencies;
};

// "GEOMETRY" 2000 and the other queue names, upper-cased, optionally
// followed by a signed offset; false for anything else.
bool ParseQueueName(const char* text, int& queue);

// The runtime's module state: the tag and keyword tables, made by the
// runtime initialise table (order 0). The parser keeps its state stack in
// its own parse state, and the name of the shader being parsed is the
// parser's (GetParseShaderName).
void InitializeRuntime();
void CleanupRuntime();
}

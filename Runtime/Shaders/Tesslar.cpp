/*
 * Turns parsed shader data into the programs and fixed-function state a pass draws with. Setup
 * comes first: FinishSetup validates subshaders, which computes the light mode of their passes,
 * and gathers the property ids that state values read. SelectActiveSubShader then relies on those
 * light modes to choose a subshader per render path and to derive the queue. At draw time
 * Pass::ApplyPass leads to ShaderState::Apply, which picks one program variant per stage and a
 * state variant by its key. Passes and programs are reference counted and can be shared, so a
 * change made through one holder shows in the others.
 */
#include "Runtime/Shaders/Tesslar.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MurmurHash.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/ShaderValueResolvers.h"

namespace
{
// Seeds both the state keys and the pass property hashes. A state key is compared with stored
// ones, so both sides must be hashed with the same seed.
constexpr uint32_t kStateKeySeed = 0x9747B28Cu;
// State keys hash on the stack up to this many bytes.
constexpr size_t kStackScratchBytes = 1996;
// Bounds the restarts in PrepareProgramVariants: nine failures each restart the search at stage 0,
// the tenth does not and leads to the error shader.
constexpr int kMaxVariantAttempts = 10;
// These numbers are looked up directly in the tag maps, so they hold only while
// RegisterFixedShaderTags gives the same ids to the same tags.
constexpr int kFixedTagLightMode = 0;
constexpr int kFixedTagQueue = 7;
constexpr int kFixedTagRequireOptions = 8;
constexpr int kFixedTagForceNoShadowCasting = 9;
constexpr int kFixedTagIgnoreProjector = 10;
constexpr int kFixedTagShadowSupport = 11;
// ValidatePasses tests the range from this value to kTagValueVertexLMRGBM, so value 4 between them
// is included although it has no constant here.
constexpr int kTagValueVertex = 3;
constexpr int kTagValueVertexLMRGBM = 5;
constexpr int kTagValueTrue = 6;
// Binary 1101, so groups 0, 2 and 3 count as lit: VERTEX, the forward modes and the prepass modes.
// Groups 1 and 4 do not.
constexpr int kLitGroupsMask = 0xD;

struct LightModeEntry
{
    const char* name;
    // Bit number in a subshader's render path mask. Group 5 collects the modes that belong to no
    // path, and ComputeDerivedInfo keeps them out of the mask.
    int group;
};
// The position in this table is the light mode number, so the order must not change:
// ComputeDerivedInfo tests for 1 to 7 and 10, which are VERTEX to PREPASSFINAL and DEFERRED.
const LightModeEntry kLightModes[Tesslar::kLightModeCount] = {
    {"ALWAYS", 5}, {"VERTEX", 0}, {"VERTEXLM", 1}, {"VERTEXLMRGBM", 1}, {"FORWARDBASE", 2}, {"FORWARDADD", 2},
    {"PREPASSBASE", 3}, {"PREPASSFINAL", 3}, {"SHADOWCASTER", 5}, {"SHADOWCOLLECTOR", 5}, {"DEFERRED", 4},
    {"META", 5},
};

struct QueueName
{
    const char* name;
    int queue;
};
// Names are upper case because ParseQueueName compares them with upper-cased text. None is the
// start of another, so at most one entry can match a given text.
const QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};


void InitializeTesslarRuntime(void*)
{
    Tesslar::InitializeRuntime();
}

void CleanupTesslarRuntime(void*)
{
    Tesslar::CleanupRuntime();
}

// Ties the keyword and tag tables to the runtime's start and stop; nothing else in this file calls
// InitializeRuntime or CleanupRuntime.
RegisterRuntimeInitializeAndCleanup s_TesslarRuntimeRecord(InitializeTesslarRuntime, CleanupTesslarRuntime, 0);

// A value from a file may be anything; a NaN or an infinity counts as 0
// before it is clamped, truncated or masked.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The bounds are tested before the cast because converting a float outside the int range is
// undefined. Fractions are cut toward zero, so 2.9 within 0 to 10 gives 2, and a NaN becomes 0
// before the bounds apply.
int ClampToInt(float value, int low, int high)
{
    value = Finite(value);
    if (value <= float(low))
        return low;
    // With INT_MAX as the limit, float(high) rounds up to 2147483648, which int cannot hold.
    // Testing with >= stops that value too, and the next lower float, 2147483520, still fits.
    if (value >= float(high))
        return high;
    return int(value);
}

// Truncation toward zero, saturating at the int range.
int TruncateToInt(float value)
{
    return ClampToInt(value, INT_MIN, INT_MAX);
}

// A property of -1 marks a constant written in the shader; other ids are looked up in the two
// sheets. Both routes pass through Finite, so callers can clamp or cast the result without a NaN
// check. The origin is only needed to make the call.
float ResolveStateValue(const Tesslar::FloatValue& value, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global)
{
    if (value.property == -1)
        return Finite(value.value);
    Tesslar::ValueOrigin origin;
    return Finite(Tesslar::ResolveFloatValue(local, global, value.property, origin));
}

// Accepts ids with the sign bit and bit 30 clear, which also turns away the -1 that marks a
// constant.
bool IsOrdinaryID(int id)
{
    return id >= 0 && uint32_t(id) <= 0x3FFFFFFFu;
}

// Keeps the order of first insertion. ComputeStateKey hashes values in list order, so that order
// is part of what a key means. The search is linear, which suits short lists.
template<class T>
void AppendOnce(dynamic_array<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Returns -1 for an absent tag, so -1 cannot serve as a tag value.
int FindTag(const Tesslar::ShaderTagMap& tags, int tag)
{
    const Tesslar::ShaderTagMap::const_iterator it = tags.find(tag);
    return it != tags.end() ? it->second : -1;
}

// A stencil face counts as set unless it is the untouched (Always, Keep, Keep, Keep).
bool IsStencilFaceSet(const Tesslar::FloatValue face[4])
{
    const float untouched[4] = {8.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        // A value bound to a property counts as set even if it would resolve to the untouched
        // number, since no sheets are at hand here. Constants spelled out as exactly 8, 0, 0, 0
        // cannot be told from a face that was never written.
        if (face[i].property != -1 || face[i].value != untouched[i])
            return true;
    }
    return false;
}

struct ResolvedStencilFace
{
    // ResolveStencilFace fills these by position, so the order here must match the order of its
    // initializers.
    uint8_t compare, pass, fail, zFail;
};

ResolvedStencilFace ResolveStencilFace(const Tesslar::FloatValue face[4], const ShaderPropertySheet* local,
    const ShaderPropertySheet* global)
{
    using Tesslar::ShaderState;
    return ResolvedStencilFace{
        uint8_t(ClampToInt(ResolveStateValue(face[ShaderState::kStencilCompare], local, global), 0, 8)),
        uint8_t(ClampToInt(ResolveStateValue(face[ShaderState::kStencilPass], local, global), 0, 7)),
        uint8_t(ClampToInt(ResolveStateValue(face[ShaderState::kStencilFail], local, global), 0, 7)),
        uint8_t(ClampToInt(ResolveStateValue(face[ShaderState::kStencilZFail], local, global), 0, 7)),
    };
}

// The error shader's first pass, or null (noted once) when there is none to draw with.
Tesslar::Pass* FindErrorShaderPass()
{
    Shader* error = Shader::GetErrorShader();
    Tesslar::IntShader* runtime = error != nullptr ? error->GetParsedShader() : nullptr;
    if (runtime != nullptr && runtime->GetSubShaderCount() > 0)
    {
        // The stored index may not fit the list, so an index out of range falls back to subshader
        // 0, which the count test above guarantees.
        const int active = runtime->GetActiveSubShaderIndex();
        Tesslar::SubShader& subShader =
            runtime->GetSubShader(active >= 0 && active < runtime->GetSubShaderCount() ? active : 0);
        if (subShader.GetPassCount() > 0)
            return subShader.GetPass(0);
    }
    // Reached when the shader, its parsed form, its subshaders or the chosen subshader's passes
    // are lacking. PrepareProgramVariants then leaves the programs of all stages null.
    LogStringOnce("The error shader cannot be loaded: passes whose programs fail draw nothing", kLogModeError);
    return nullptr;
}
}

namespace Tesslar
{
const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModes[lightMode].name : "ALWAYS";
}

// An unknown number gets group 5, the same as ALWAYS, which matches the name GetLightModeName
// gives it.
int GetLightModeRenderPathGroup(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModes[lightMode].group : 5;
}

// ---------------------------------------------------------------- module

void InitializeRuntime()
{
    ShaderKeyword::InitializeTable();
    RegisterFixedShaderTags();
}

void CleanupRuntime()
{
    ShaderKeyword::CleanupTable();
    CleanupShaderTags();
}

// Reads a queue name with an optional signed offset, ignoring case: "Transparent+100" gives 3100
// and "Geometry-10" gives 1990. Text after the digits is ignored. A name followed by something
// other than a number, such as "GeometryLast", returns false, and on false `queue` keeps its old
// value.
bool ParseQueueName(const char* text, int& queue)
{
    const EngineString upper = ToUpperASCII(text);
    for (const QueueName& entry : kQueueNames)
    {
        const size_t length = std::strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.queue;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        const long offset = std::strtol(rest, &end, 10);
        if (end != rest)
        {
            // 4000 is the highest base queue, so an offset of at most INT_MAX - 4000 keeps the sum
            // below within int. strtol returns the limits of long for a number too large to hold,
            // and those are cut down here as well.
            const long clamped = std::clamp(offset, long(INT_MIN) + 4000, long(INT_MAX) - 4000);
            queue = entry.queue + int(clamped);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- state

ShaderState::ShaderState()
    : stateVariants(kMemShader), programs{}, unsupportedKeywordSets(kMemShader), programMissing(false),
      propertyIDs(kMemShader), hasExternalProperties(false), lightMode(0), gpuProgramID(-1)
{
    stencilReadMask = FloatValue::Constant(255.0f);
    stencilWriteMask = FloatValue::Constant(255.0f);
    FloatValue* faces[3] = {stencilBoth, stencilFront, stencilBack};
    // 8 is the compare value that IsStencilFaceSet regards as untouched. If the two differed, a
    // face the shader never mentions would count as set and switch the stencil test on.
    for (FloatValue* face : faces)
        face[kStencilCompare] = FloatValue::Constant(8.0f);
}

// Gives back the references SetStageProgram took; a program still held elsewhere lives on.
ShaderState::~ShaderState()
{
    for (Program*& program : programs)
    {
        if (program != nullptr)
            program->Release(kMemShader);
        program = nullptr;
    }
}

// Stores the program with a reference of its own, so the caller keeps and must still release the
// one it holds. A null program or a stage out of range is ignored without marking anything as
// missing.
void ShaderState::SetStageProgram(int stage, Program* program)
{
    if (program == nullptr || stage < 0 || stage >= kStageCount)
        return;
    if (!program->IsUsable())
    {
        // An unusable program is not stored, only remembered by this flag, which makes
        // IsSupportedByDevice refuse the pass.
        programMissing = true;
        return;
    }
    // Collected across stages so that PruneUnsupportedVariants can drop a keyword set from the
    // other stages too, not just from the one that could not run it.
    for (const ShaderKeywordSet& set : program->GetUnsupportedKeywordSets())
        unsupportedKeywordSets.push_back(set);
    if (programs[stage] != nullptr)
        programs[stage]->Release(kMemShader);
    programs[stage] = program;
    program->AddRef();
    program->UpdateUsesShadowKeywords();
}

// A draw asks all its stages for the same keywords, so a set that fails in one stage is removed
// from each of them. A program left unusable by this turns the whole pass unsupported.
void ShaderState::PruneUnsupportedVariants()
{
    if (unsupportedKeywordSets.empty())
        return;
    for (Program* program : programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveSubProgramsWithKeywordSets(unsupportedKeywordSets);
        if (!program->IsUsable())
            programMissing = true;
    }
}

bool ShaderState::UsesShadowKeywords() const
{
    for (const Program* program : programs)
    {
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    }
    return false;
}

// Fills `out` with one variant per stage, null where the pass has no program. When a stage reports
// its variant as unsupported, the failing sets are marked in all stages and the search starts
// over, so the stages end up with variants chosen under the same exclusions. If that does not work
// out, the error shader's programs take over.
void ShaderState::PrepareProgramVariants(Shader* shader, const ShaderPassContext& context,
    SubProgram* out[kStageCount])
{
    const ShaderKeywordSet wanted = context.keywords;
    ShaderKeywordSet used;
    bool failed = false;
    int attempts = 0;
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        if (programs[stage] == nullptr)
        {
            out[stage] = nullptr;
            continue;
        }
        int status = Program::kStatusOK;
        out[stage] = programs[stage]->GetMatchingSubProgram(wanted, used, status);
        if (status != Program::kStatusUnsupported)
            continue;
        for (int s = 0; s < kStageCount; ++s)
        {
            if (programs[s] != nullptr)
            {
                // Both the requested set and the set actually matched are marked; otherwise the
                // next round could arrive at the same failing variant.
                programs[s]->AddUnsupportedKeywordSet(wanted);
                programs[s]->AddUnsupportedKeywordSet(used);
            }
            // Choices made earlier in this round are dropped as well. This matters on the last
            // attempt, where no restart overwrites them.
            out[s] = nullptr;
        }
        failed = true;
        // The loop's increment turns -1 into 0, so the search begins again with the first stage.
        if (++attempts < kMaxVariantAttempts)
            stage = -1;
    }

    bool useErrorShader = false;
    if (failed)
    {
        // Copies the sets the programs gathered into the state's own list, because
        // PruneUnsupportedVariants works from that list.
        for (const Program* program : programs)
        {
            if (program == nullptr)
                continue;
            for (const ShaderKeywordSet& set : program->GetUnsupportedKeywordSets())
                AddKeywordSetOnce(unsupportedKeywordSets, set);
        }
        PruneUnsupportedVariants();
        // A failure alone does not bring in the error shader: if a restart found variants within
        // the limit and no program became unusable, those variants are drawn with and the function
        // returns below.
        useErrorShader = programMissing || attempts >= kMaxVariantAttempts;
    }
    else if (out[kProgramStageVertex] == nullptr && out[kProgramStageFragment] != nullptr)
    {
        // A fragment program without a vertex program is accepted unless its implementation kind
        // is 6.
        const GpuProgram* fragment = out[kProgramStageFragment]->GetGpuProgram();
        useErrorShader = fragment != nullptr && fragment->GetImplKind() == 6;
    }
    if (!useErrorShader)
        return;

    Pass* errorPass = FindErrorShaderPass();
    // All stages are replaced together, so programs of the failed pass are not mixed with those of
    // the error shader. A stage the error pass lacks becomes null.
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        out[stage] = nullptr;
        Program* program = errorPass != nullptr ? errorPass->GetState().programs[stage] : nullptr;
        if (program != nullptr && program->GetSubProgramCount() > 0)
        {
            // Sub-program 0 is taken without matching keywords, which skips GetMatchingSubProgram,
            // so its GPU program is requested explicitly.
            out[stage] = program->GetSubProgram(0);
            out[stage]->EnsureGpuProgram();
        }
    }
    if (failed)
        Shader::QueueForSubShaderReselection(shader);
    else
        Shader::QueueForDefault(shader);
}

// Lists the properties that decide this pass's state objects and adds them to the shader-wide
// list. stencilRef is left out on purpose: Apply resolves it for each draw and it is not stored in
// a state variant.
void ShaderState::CollectPropertyIDs(const ShaderPropertySheet* shaderSheet, dynamic_array<int32_t>& shaderPropertyIDs)
{
    propertyIDs.clear();
    hasExternalProperties = false;
    const FloatValue* values[] = {
        &blendSrc, &blendDst, &blendSrcAlpha, &blendDstAlpha, &colorMask, &alphaToMask, &blendOp, &blendOpAlpha,
        &zWrite, &zTest, &cull, &offsetUnits, &offsetFactor, &stencilReadMask, &stencilWriteMask,
        &stencilBoth[0], &stencilBoth[1], &stencilBoth[2], &stencilBoth[3],
        &stencilFront[0], &stencilFront[1], &stencilFront[2], &stencilFront[3],
        &stencilBack[0], &stencilBack[1], &stencilBack[2], &stencilBack[3],
    };
    for (const FloatValue* value : values)
    {
        const int id = value->property;
        if (!IsOrdinaryID(id))
            continue;
        AppendOnce(propertyIDs, int32_t(id));
        // A property that is not a float of the shader's own sheet makes the pass compute its own
        // key in Apply. With a null sheet each ordinary property counts as external.
        if (shaderSheet == nullptr || shaderSheet->FindPropertyIndex(id, ShaderPropertySheet::kFloat) < 0)
            hasExternalProperties = true;
    }
    for (int32_t id : propertyIDs)
        AppendOnce(shaderPropertyIDs, id);
}

// Equal values for the same ids in the same order give the same key. Without ids the state is
// constant, and 0 stands for that single case.
int32_t ShaderState::ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global)
{
    if (ids.empty())
        return 0;
    const size_t size = ids.size() * sizeof(float);
    // Room for 499 floats (1996 / 4); 500 ids need 2000 bytes and go to the heap scratch instead.
    float stackScratch[kStackScratchBytes / sizeof(float)];
    dynamic_array<float> heapScratch(kMemTempAlloc);
    float* scratch = stackScratch;
    if (size > kStackScratchBytes)
    {
        heapScratch.resize_uninitialized(ids.size());
        scratch = heapScratch.data();
    }
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ValueOrigin origin;
        // The raw value is hashed, before Finite or any clamping, so two different keys can lead
        // to equal state settings.
        scratch[i] = ResolveFloatValue(local, global, ids[i], origin);
    }
    return int32_t(ComputeMurmurHash2A(scratch, size, kStateKeySeed));
}

// An existing key returns at once without comparing values, so callers must pass a key that stands
// for the values in these sheets. A new variant is appended and not returned; Apply finds it by
// searching for the key.
void ShaderState::GetOrCreateStateVariant(int32_t key, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global)
{
    for (const StateVariant& variant : stateVariants)
    {
        if (variant.key == key)
            return;
    }
    const auto resolve = [&](const FloatValue& value) { return ResolveStateValue(value, local, global); };

    GfxBlendState blend;
    // Clamped rather than masked, so 16 gives 15 and not 0. The write mask is set for render
    // target 0 only.
    blend.renderTargetWriteMask[0] = uint8_t(ClampToInt(resolve(colorMask), 0, 15));
    blend.srcBlend = uint8_t(ClampToInt(resolve(blendSrc), 0, 10));
    blend.dstBlend = uint8_t(ClampToInt(resolve(blendDst), 0, 10));
    blend.srcBlendAlpha = uint8_t(ClampToInt(resolve(blendSrcAlpha), 0, 10));
    blend.dstBlendAlpha = uint8_t(ClampToInt(resolve(blendDstAlpha), 0, 10));
    // IsSupportedByDevice splits this range: 1 and 2 need subtraction, 3 and 4 min/max, 5 to 20
    // logic ops, 21 to 35 advanced blending.
    blend.blendOp = uint8_t(ClampToInt(resolve(blendOp), 0, 35));
    blend.blendOpAlpha = uint8_t(ClampToInt(resolve(blendOpAlpha), 0, 35));
    blend.alphaToMask = resolve(alphaToMask) != 0.0f;

    GfxDepthState depth;
    depth.depthWrite = resolve(zWrite) != 0.0f;
    depth.depthFunc = uint8_t(ClampToInt(resolve(zTest), 0, 8));

    GfxRasterState raster;
    raster.cullMode = ClampToInt(resolve(cull), 0, 2);
    // The constant bias is a whole number, so 1.5 units become 1, while the slope factor below
    // keeps its fraction.
    raster.depthBias = TruncateToInt(resolve(offsetUnits));
    raster.slopeScaledDepthBias = resolve(offsetFactor);

    GfxStencilState stencil;
    stencil.stencilEnable = false;
    // Unlike the clamped values above, the masks keep the low eight bits: 255 stays 255, 256
    // becomes 0 and -1 becomes 255.
    stencil.readMask = uint8_t(TruncateToInt(resolve(stencilReadMask)));
    stencil.writeMask = uint8_t(TruncateToInt(resolve(stencilWriteMask)));
    // 8 lets every pixel pass, so a face without settings of its own does not reject anything when
    // the other face enables the stencil test.
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    const FloatValue* front = IsStencilFaceSet(stencilFront) ? stencilFront : nullptr;
    const FloatValue* back = IsStencilFaceSet(stencilBack) ? stencilBack : nullptr;
    // These values replace the face's own: with cull mode 0, which draws both faces, stencilFront
    // and stencilBack are ignored. With 1 only the back face takes them and with 2 only the front,
    // while the other face keeps its own settings if it has some.
    if (IsStencilFaceSet(stencilBoth))
    {
        // Both-faces values go to the face that is drawn.
        if (raster.cullMode == 1)
            back = stencilBoth;
        else if (raster.cullMode == 0)
            front = back = stencilBoth;
        else
            front = stencilBoth;
    }
    if (front != nullptr)
    {
        const ResolvedStencilFace face = ResolveStencilFace(front, local, global);
        stencil.stencilFuncFront = face.compare;
        stencil.stencilPassOpFront = face.pass;
        stencil.stencilFailOpFront = face.fail;
        stencil.stencilZFailOpFront = face.zFail;
        // One set face is enough to enable the test; with neither set it stays disabled.
        stencil.stencilEnable = true;
    }
    if (back != nullptr)
    {
        const ResolvedStencilFace face = ResolveStencilFace(back, local, global);
        stencil.stencilFuncBack = face.compare;
        stencil.stencilPassOpBack = face.pass;
        stencil.stencilFailOpBack = face.fail;
        stencil.stencilZFailOpBack = face.zFail;
        stencil.stencilEnable = true;
    }

    GfxDevice& device = GetGfxDevice();
    StateVariant variant;
    variant.key = key;
    variant.blend = device.CreateBlendState(blend);
    variant.depth = device.CreateDepthState(depth);
    variant.raster = device.CreateRasterState(raster);
    variant.stencil = device.CreateStencilState(stencil);
    stateVariants.push_back(variant);
}

// Judges blending by the first variant alone, since values bound to properties can differ between
// variants. Before a variant exists, only a missing program counts against the pass.
bool ShaderState::IsSupportedByDevice() const
{
    if (programMissing)
        return false;
    if (stateVariants.empty() || stateVariants[0].blend == nullptr)
        return true;
    const GfxBlendState& blend = stateVariants[0].blend->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int src = blend.srcBlend, dst = blend.dstBlend, srcA = blend.srcBlendAlpha, dstA = blend.dstBlendAlpha;
    const int op = blend.blendOp, opA = blend.blendOpAlpha;
    const auto isAdvanced = [](int o) { return o >= 21 && o <= 35; };
    if ((dst == 4 || dst == 2 || src == 3 || src == 6) && !caps.hasBlendSourceColorFactors)
        return false;
    // Without separate alpha blending, color and alpha must agree in both factors and in the
    // operation.
    if (!caps.hasSeparateAlphaBlend && (src != srcA || op != opA || dst != dstA))
        return false;
    if ((op == 1 || op == 2 || opA == 1 || opA == 2) && !caps.hasBlendSub)
        return false;
    if ((op == 3 || op == 4 || opA == 3 || opA == 4) && !caps.hasBlendMinMax)
        return false;
    if (op >= 5 && op <= 20 && !caps.hasBlendLogicOps)
        return false;
    // An advanced operation must be the same for color and alpha: 25 with an alpha operation of 0
    // is refused even on a device that has advanced blending.
    if (isAdvanced(op) && (!caps.hasBlendAdvanced || opA != op))
        return false;
    // Covers the reverse case, where only the alpha operation is advanced, such as 0 for color and
    // 25 for alpha.
    if (isAdvanced(opA) && op != opA)
        return false;
    return true;
}

// Binds the programs first, then blend, depth, raster and stencil state. The returned channel
// assignments belong to the vertex variant, so they describe the error shader's inputs when its
// programs were swapped in; without a vertex program the result is null.
const ChannelAssigns* ShaderState::Apply(int32_t stateKey, const ShaderPropertySheet* materialSheet,
    ShaderPassContext& context, Shader* shader)
{
    SubProgram* variants[kStageCount];
    PrepareProgramVariants(shader, context, variants);

    GfxDevice& device = GetGfxDevice();
    const ShaderPropertySheet* globalSheet = &context.properties;
    GpuProgram* gpuPrograms[kStageCount];
    const GpuProgramParameters* params[kStageCount];
    if (device.IsThreadable())
    {
        // This buffer backs the packed parameter values and is gone at the end of the block, so
        // the device must be done with them, or have its own copy, when SetShadersThreadable
        // returns.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        const uint8_t* values[kStageCount];
        PrepareShaderStageParameters(buffer, gpuPrograms, params, values, variants, materialSheet, globalSheet);
        device.SetShadersThreadable(gpuPrograms, params, values);
    }
    else
    {
        // On this path no values are packed; the device gets the variants' own parameter objects,
        // and gets them as mutable.
        GpuProgramParameters* mutableParams[kStageCount];
        for (int stage = 0; stage < kStageCount; ++stage)
        {
            gpuPrograms[stage] = variants[stage] != nullptr ? variants[stage]->GetGpuProgram() : nullptr;
            mutableParams[stage] = variants[stage] != nullptr ? &variants[stage]->GetParams() : nullptr;
        }
        device.SetShadersMainThread(gpuPrograms, mutableParams, nullptr);
    }

    int32_t key = stateKey;
    // The caller's key does not cover properties from outside the shader's sheet. The pass then
    // hashes its own ids and makes sure a variant for the result exists.
    if (hasExternalProperties)
    {
        key = ComputeStateKey(propertyIDs, materialSheet, globalSheet);
        GetOrCreateStateVariant(key, materialSheet, globalSheet);
    }
    // Guarantees that stateVariants[0] exists for the fallback below.
    if (stateVariants.empty())
        GetOrCreateStateVariant(key, materialSheet, globalSheet);
    // If no variant carries the key, the first one is used. The pointer is taken only now because
    // adding a variant can move the array.
    const StateVariant* chosen = &stateVariants[0];
    for (const StateVariant& variant : stateVariants)
    {
        if (variant.key == key)
        {
            chosen = &variant;
            break;
        }
    }
    device.SetBlendState(chosen->blend);
    device.SetDepthState(chosen->depth);
    device.SetRasterState(chosen->raster);
    // Resolved for each draw, so materials that differ only in their reference value share one
    // stencil state.
    const int reference = TruncateToInt(ResolveStateValue(stencilRef, materialSheet, globalSheet));
    // With applyStencil at 0 the stencil state already set on the device stays in force and only
    // the reference bits are passed on.
    if (context.applyStencil != 0)
        device.SetStencilState(chosen->stencil, reference);
    else
        device.SetGlobalStencilRefBits(reference);
    return variants[kProgramStageVertex] != nullptr ? &variants[kProgramStageVertex]->GetChannels() : nullptr;
}

// ---------------------------------------------------------------- passes

Pass::Pass(int kind)
    : m_Kind(kind), m_RefCount(1), m_SoftVegetation(false), m_GrabTextureName(-1)
{
}

// A pass starts with a count of 1 that belongs to its creator. Whoever gives up the last reference
// deletes the pass, so it must not be touched after Release.
void Pass::Release()
{
    if (m_RefCount == 1)
    {
        KEMRA_DELETE(this, kMemShader);
        return;
    }
    --m_RefCount;
}

int Pass::GetTag(int tag) const
{
    return FindTag(m_Tags, tag);
}

// Starts from ALWAYS, so repeated calls give the same result, and a missing or unknown tag value
// leaves it there; the unknown one is also logged as an error. ValidatePasses runs this before it
// groups passes by light mode.
void Pass::ComputeLightModeAndOptions()
{
    m_State.lightMode = kLightModeAlways;
    const int lightMode = GetTag(kFixedTagLightMode);
    if (lightMode != -1)
    {
        const char* name = GetShaderTagName(lightMode);
        int found = -1;
        for (int i = 0; i < kLightModeCount && found < 0; ++i)
        {
            if (StrICmp(name, kLightModes[i].name) == 0)
                found = i;
        }
        if (found < 0)
            LogError(EngineString("Invalid lightMode: ") + name);
        else
            m_State.lightMode = found;
    }
    const int options = GetTag(kFixedTagRequireOptions);
    // Found anywhere in the option text and in any case, so several options can share one tag
    // value. Without the tag the flag keeps its earlier value.
    if (options != -1)
        m_SoftVegetation = ToUpperASCII(GetShaderTagName(options)).find("SOFTVEGETATION") != EngineString::npos;
}

// A use-pass counts as unsupported since it has no programs of its own to draw with. A grab pass
// depends on device capabilities alone, and a normal pass needs both a vertex and a fragment
// program before its blending is judged.
bool Pass::IsSupported() const
{
    if (m_Kind == kUsePass)
        return false;
    if (m_Kind == kGrab)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return caps.hasRenderToTexture && caps.npotRT > 0;
    }
    const char* missing = nullptr;
    if (m_State.programs[kProgramStageVertex] == nullptr)
        missing = "vertex";
    else if (m_State.programs[kProgramStageFragment] == nullptr)
        missing = "fragment";
    if (missing != nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Pass '%s' has no %s shader\n", GetParseShaderName().c_str(), m_Name.c_str(),
            missing);
        return false;
    }
    return m_State.IsSupportedByDevice();
}

// Only a normal pass can return channel assignments; for the other kinds null means there is
// nothing to bind.
const ChannelAssigns* Pass::ApplyPass(int32_t stateKey, const ShaderPropertySheet* materialSheet,
    ShaderPassContext& context, Shader* shader)
{
    if (m_Kind == kNormal)
        return m_State.Apply(stateKey, materialSheet, context, shader);
    if (m_Kind == kGrab)
        Grab(context);
    return nullptr;
}

// Hashes the pass's identity, the keywords and the parameter values of the variants that match
// them. The identity is the low 32 bits of the pass's address, so a hash means something only
// within this run and while the pass is alive.
uint32_t Pass::ComputePropertiesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const uint32_t identity = uint32_t(reinterpret_cast<uintptr_t>(this));
    buffer.resize_uninitialized(sizeof(identity) + sizeof(keywords));
    std::memcpy(buffer.data(), &identity, sizeof(identity));
    std::memcpy(buffer.data() + sizeof(identity), &keywords, sizeof(keywords));
    for (Program* program : m_State.programs)
    {
        if (program == nullptr)
            continue;
        ShaderKeywordSet used;
        int status = Program::kStatusOK;
        // A stage without a matching variant adds nothing to the buffer.
        if (SubProgram* sub = program->GetMatchingSubProgram(keywords, used, status))
            sub->GetParams().PrepareValues(local, global, buffer, 0, nullptr, nullptr);
    }
    return ComputeMurmurHash2A(buffer.data(), buffer.size(), kStateKeySeed);
}

void Pass::Grab(ShaderPassContext&)
{
    // A grab copies the current camera's picture; until the render loop
    // names a current camera there is nothing to grab from.
}

// ---------------------------------------------------------------- subshaders

SubShader::SubShader()
    : m_Passes(kMemShader), m_PassCount(0), m_LOD(0), m_RenderPathMask(0), m_HasForwardAddPass(false),
      m_ForwardAddShadows(false), m_HasLitPasses(false), m_CastShadows(true), m_ShadowCasterPassIndex(-1),
      m_Queue(-1)
{
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Shares the passes by reference instead of cloning them: removing a pass from the copy leaves the
// source's list intact, but a change to a pass's state shows in both. The render path mask, lit
// flags and queue are not copied; ComputeDerivedInfo works them out again.
SubShader* SubShader::CopyShared(const SubShader& source)
{
    SubShader* copy = KEMRA_NEW(SubShader, kMemShader)();
    for (Pass* pass : source.m_Passes)
    {
        pass->AddRef();
        copy->m_Passes.push_back(pass);
    }
    copy->m_PassCount = source.m_PassCount;
    copy->m_Tags = source.m_Tags;
    copy->m_LOD = source.m_LOD;
    copy->m_CastShadows = source.m_CastShadows;
    copy->m_ShadowCasterPassIndex = source.m_ShadowCasterPassIndex;
    return copy;
}

// Takes over the caller's reference without adding one; the destructor or RemovePassAt releases
// it.
void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
    m_PassCount = int(m_Passes.size());
}

// `index` must be a valid position. Later passes move down by one, so a loop that removes must
// look at the same index again, and a stored pass index may need refreshing.
void SubShader::RemovePassAt(int index)
{
    m_Passes[size_t(index)]->Release();
    std::memmove(m_Passes.data() + index, m_Passes.data() + index + 1,
        (m_Passes.size() - size_t(index) - 1) * sizeof(Pass*));
    m_Passes.pop_back();
    m_PassCount = int(m_Passes.size());
}

int SubShader::GetTag(int tag) const
{
    return FindTag(m_Tags, tag);
}

// Each pass in `out` carries an added reference that the receiver must release. Passes that share
// the name are all returned, in list order.
void SubShader::CollectPassesByName(const char* name, dynamic_array<Pass*>& out) const
{
    for (int i = 0; i < m_PassCount; ++i)
    {
        Pass* pass = m_Passes[size_t(i)];
        if (pass->GetName() == name)
        {
            pass->AddRef();
            out.push_back(pass);
        }
    }
}

// Returns false when the subshader as a whole cannot be used. Otherwise it drops unsupported
// passes together with the rest of their render path group, since a path with half its passes
// would draw wrongly: losing FORWARDADD (group 2) also removes FORWARDBASE.
bool SubShader::ValidatePasses()
{
    int removedGroups = 0;
    bool removed = false;
    for (int i = 0; i < m_PassCount;)
    {
        Pass* pass = m_Passes[size_t(i)];
        pass->ComputeLightModeAndOptions();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        // A pass without a LightMode tag, or with one of the vertex-lit values, cannot be dropped
        // on its own; its failure rejects the subshader.
        const int lightModeTag = pass->GetTag(kFixedTagLightMode);
        if (lightModeTag == -1 || (lightModeTag >= kTagValueVertex && lightModeTag <= kTagValueVertexLMRGBM))
            return false;
        removedGroups |= 1 << GetLightModeRenderPathGroup(pass->GetState().lightMode);
        RemovePassAt(i);
        removed = true;
    }
    // A second sweep is needed because a pass of a failed group may have been accepted before the
    // failure was met.
    if (removedGroups != 0)
    {
        for (int i = 0; i < m_PassCount;)
        {
            if (removedGroups & (1 << GetLightModeRenderPathGroup(m_Passes[size_t(i)]->GetState().lightMode)))
                RemovePassAt(i);
            else
                ++i;
        }
    }
    // Removal shifts the passes, so a stored index could point at a different one or past the end.
    if (removed && m_ShadowCasterPassIndex != -1)
        m_ShadowCasterPassIndex = FindShadowCasterPass();
    if (m_PassCount == 0)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - All passes removed\n", GetParseShaderName().c_str());
        return false;
    }
    return true;
}

// Reads the tag rather than the computed light mode, so it does not depend on
// ComputeLightModeAndOptions having run.
int SubShader::FindShadowCasterPass() const
{
    for (int i = 0; i < m_PassCount; ++i)
    {
        const int value = m_Passes[size_t(i)]->GetTag(kFixedTagLightMode);
        if (value != -1 && StrICmp(GetShaderTagName(value), "SHADOWCASTER") == 0)
            return i;
    }
    return -1;
}

// Derives the path mask, shadow flags and queue from the passes and tags. Light modes must be
// computed by then, as an untouched pass still has mode 0, ALWAYS.
void SubShader::ComputeDerivedInfo()
{
    m_RenderPathMask = 0;
    m_HasLitPasses = false;
    m_ForwardAddShadows = false;
    bool hasUnlitPass = false;
    for (int i = 0; i < m_PassCount; ++i)
    {
        const Pass& pass = *m_Passes[size_t(i)];
        const int lightMode = pass.GetState().lightMode;
        // Only these modes belong to a render path. For example, FORWARDBASE (4) and FORWARDADD
        // (5) both set bit 2.
        if ((lightMode >= 1 && lightMode <= 7) || lightMode == 10)
            m_RenderPathMask |= 1 << GetLightModeRenderPathGroup(lightMode);
        m_HasLitPasses = (m_RenderPathMask & kLitGroupsMask) != 0;
        if (lightMode == kLightModeAlways)
            hasUnlitPass = true;
        if (lightMode == kLightModeForwardAdd)
        {
            m_HasForwardAddPass = true;
            if (pass.GetState().UsesShadowKeywords() || pass.GetTag(kFixedTagShadowSupport) != -1)
                m_ForwardAddShadows = true;
        }
    }
    // 5 is bits 0 and 2, so a subshader with only unlit passes serves the vertex and forward
    // paths. m_HasLitPasses was settled in the loop and stays false.
    if (m_RenderPathMask == 0 && hasUnlitPass)
        m_RenderPathMask = 5;
    m_ShadowCasterPassIndex = FindShadowCasterPass();
    if (GetTag(kFixedTagForceNoShadowCasting) == kTagValueTrue)
        m_CastShadows = false;
    // -1 means the subshader names no valid queue, and GetSubShaderQueue then falls back to the
    // shader's.
    m_Queue = -1;
    const int queueTag = GetTag(kFixedTagQueue);
    if (queueTag != -1)
    {
        int queue = -1;
        const char* name = GetShaderTagName(queueTag);
        if (ParseQueueName(name, queue))
            m_Queue = queue;
        else
            LogError(EngineString("Undefined Queue: '") + name + "'");
    }
}

// ---------------------------------------------------------------- shaders

IntShader::IntShader()
    : m_ActiveSubShader(0), m_Queue(2000), m_MaximumLOD(-1), m_IgnoreProjector(false), m_DisableBatching(0),
      m_HasLitPasses(false), m_PropertyIDs(kMemShader), m_DefaultProperties(nullptr)
{
    // -1 marks a render path that no subshader serves.
    for (int32_t& index : m_SubShaderForPath)
        index = -1;
}

IntShader::~IntShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release(kMemShader);
    for (SubShader* subShader : m_SubShaders)
        KEMRA_DELETE(subShader, kMemShader);
}

// Takes over the caller's reference to the sheet and releases the previous one.
void IntShader::SetDefaultProperties(ShaderPropertySheet* sheet)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release(kMemShader);
    m_DefaultProperties = sheet;
}

// With activeOnly false, the first subshader in list order that has the tag decides, whether or
// not it is the active one.
int IntShader::GetTagValue(int tag, bool activeOnly) const
{
    if (activeOnly)
    {
        const bool inRange = m_ActiveSubShader >= 0 && m_ActiveSubShader < GetSubShaderCount();
        return inRange ? GetSubShader(m_ActiveSubShader).GetTag(tag) : -1;
    }
    for (const SubShader* subShader : m_SubShaders)
    {
        const int value = subShader->GetTag(tag);
        if (value != -1)
            return value;
    }
    return -1;
}

int IntShader::GetSubShaderQueue(int index) const
{
    const int queue = index >= 0 && index < GetSubShaderCount() ? GetSubShader(index).GetQueue() : -1;
    return queue != -1 ? queue : m_Queue;
}

// Gives the caller a new sheet of its own, empty when the shader has no defaults.
ShaderPropertySheet* IntShader::CopyDefaultProperties(MemoryLabel label) const
{
    ShaderPropertySheet* sheet = KEMRA_NEW(ShaderPropertySheet, kMemShader)(label);
    if (m_DefaultProperties != nullptr)
        sheet->CopyFrom(*m_DefaultProperties);
    return sheet;
}

// Picks the first subshader within the LOD limit as the active one and the first suitable one for
// each render path, then takes queue, projector and batching settings from the active one. Must
// run again when the subshaders or a LOD limit change.
void IntShader::SelectActiveSubShader()
{
    static const int s_DisableBatchingTag = GetShaderTagID("DisableBatching");
    static const int s_TrueValue = GetShaderTagID("true");
    static const int s_LodFadingValue = GetShaderTagID("LodFading");

    m_HasLitPasses = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->ComputeDerivedInfo();
        m_HasLitPasses = m_HasLitPasses || subShader->HasLitPasses();
    }
    // -1 means the shader sets no limit of its own and follows the global one.
    const int limit = m_MaximumLOD != -1 ? m_MaximumLOD : Shader::GetGlobalMaximumLOD();
    const auto eligible = [&](const SubShader& s) { return s.GetPassCount() > 0 && s.GetLOD() <= limit; };

    m_ActiveSubShader = -1;
    for (int& index : m_SubShaderForPath)
        index = -1;
    for (int i = 0; i < GetSubShaderCount(); ++i)
    {
        const SubShader& subShader = GetSubShader(i);
        if (!eligible(subShader))
            continue;
        if (m_ActiveSubShader == -1)
            m_ActiveSubShader = i;
        for (int group = 0; group < kRenderPathCount; ++group)
        {
            if (m_SubShaderForPath[group] == -1 && (subShader.GetRenderPathMask() & (1 << group)))
                m_SubShaderForPath[group] = i;
        }
    }
    // List order expresses preference, so a path from group 2 on gives up its subshader if a lower
    // group has one earlier in the list. With group 0 on subshader 0 and group 2 on subshader 1,
    // group 2 is cleared; the other way round, it stays.
    for (int group = 2; group < kRenderPathCount; ++group)
    {
        if (m_SubShaderForPath[group] == -1)
            continue;
        for (int earlier = 0; earlier < group; ++earlier)
        {
            if (m_SubShaderForPath[earlier] != -1 && m_SubShaderForPath[earlier] < m_SubShaderForPath[group])
            {
                m_SubShaderForPath[group] = -1;
                break;
            }
        }
    }
    // Index 0 is used even when no subshader is eligible, so the index alone does not prove that
    // the LOD limit was met.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    m_Queue = 2000;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    // A shader left without subshaders has no tags to read.
    if (GetSubShaderCount() == 0)
        return;
    const SubShader& active = GetSubShader(m_ActiveSubShader);
    const int queueTag = active.GetTag(kFixedTagQueue);
    if (queueTag != -1)
    {
        const char* name = GetShaderTagName(queueTag);
        int queue = 2000;
        if (ParseQueueName(name, queue))
            m_Queue = queue;
        else
            LogError(EngineString("Undefined Queue: '") + name + "'");
    }
    m_IgnoreProjector = active.GetTag(kFixedTagIgnoreProjector) == kTagValueTrue;
    const int batching = active.GetTag(s_DisableBatchingTag);
    // 0 is for a missing or any other value, 1 for "true" and 2 for "LodFading".
    m_DisableBatching = batching == -1 ? 0 : batching == s_TrueValue ? 1 : batching == s_LodFadingValue ? 2 : 0;
}

// Appends the fallback's subshaders behind the shader's own, so SelectActiveSubShader prefers the
// own ones while they are eligible. Must come before FinishSetup for the additions to be validated
// and their property ids collected. A fallback that cannot be found is only logged.
void IntShader::SetupFallback(ShaderDependencyList& dependencies, int fallbackMode)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback = FindShaderForFallback(m_FallbackName.c_str(), dependencies, fallbackMode);
    if (fallback == nullptr)
    {
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", GetParseShaderName().c_str(), m_FallbackName.c_str());
        return;
    }
    IntShader* runtime = fallback->GetParsedShader();
    if (runtime == nullptr)
    {
        ConsolePrintf("Shader '%s': failed to set fallback shader '%s'\n", GetParseShaderName().c_str(),
            m_FallbackName.c_str());
        return;
    }
    // Copied first: a shader may not list itself, but its subshaders must not grow while read.
    const SubShaders sources = runtime->m_SubShaders;
    for (const SubShader* source : sources)
        m_SubShaders.push_back(SubShader::CopyShared(*source));
}

// Walks backward so that erasing an entry does not shift those still to be checked. The list can
// end up empty.
void IntShader::RemoveUnsupportedSubShaders()
{
    for (int i = GetSubShaderCount() - 1; i >= 0; --i)
    {
        if (m_SubShaders[size_t(i)]->ValidatePasses())
            continue;
        KEMRA_DELETE(m_SubShaders[size_t(i)], kMemShader);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}

// A dependency that cannot be found is reported but does not stop the setup. Unsupported
// subshaders go first, so properties read only by them do not enter the shader's id list and its
// keys.
void IntShader::FinishSetup(ShaderDependencyList& dependencies, int fallbackMode)
{
    for (const Dependency& dependency : m_Dependencies)
    {
        if (FindShaderForFallback(dependency.second.c_str(), dependencies, fallbackMode) == nullptr)
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", GetParseShaderName().c_str(),
                dependency.first.c_str(), dependency.second.c_str());
    }
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
    {
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->GetState().CollectPropertyIDs(m_DefaultProperties, m_PropertyIDs);
    }
}

// Covers all subshaders, not only the active one, so a later change of subshader still finds the
// key. `key` must stand for the values in these sheets; a pass that already has it is left alone,
// which also covers passes shared between subshaders.
void IntShader::CreateStateVariants(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    for (SubShader* subShader : m_SubShaders)
    {
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->GetState().GetOrCreateStateVariant(key, local, global);
    }
}
}

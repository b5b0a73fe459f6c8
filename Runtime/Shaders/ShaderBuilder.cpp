/*
 * Turns shader source text into the runtime IntShader. ParseAndBuildShader has the text parsed
 * into a tree, and the Build functions then walk it from shader to subshader to pass to program to
 * subprogram, making a runtime object for each node kept. A null result from a lower builder
 * usually means that piece is left out and the rest goes on; only a shader left with no subshaders
 * fails as a whole. Property names met in state and programs gather in a set held by the pass,
 * while dependencies and errors travel in a shared BuildContext. The parser tree is freed at the
 * end.
 */
#include "Runtime/Shaders/ShaderBuilder.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/Tesslar.h"

namespace Tesslar
{
namespace
{
constexpr int kShadowsNativeKeyword = 11;
// Tag maps are keyed and valued by integer ids, so this and the value below must agree with the
// ids the parser stores. A mismatch would show up only as a tag that is not found.
constexpr int kTagLightMode = 0;
constexpr int kTagValueVertex = 3;

// The references point at the caller's objects, so a context must not outlive the
// ParseAndBuildShader call that made it. The fallbackMode is 1 for a baked shader and 0 otherwise,
// and asset may be null.
struct BuildContext
{
    ShaderDependencyList& dependencies;
    int fallbackMode;
    ShaderErrors& errors;
    Shader* asset;
};

const char* AssetName(const Shader* asset)
{
    if (asset == nullptr)
        return "<unknown shader>";
    // The name from the parsed shader can still be empty while the shader is being built, so the
    // object's own name stands in for it.
    const char* parsed = asset->GetName();
    return parsed[0] != '\0' ? parsed : asset->NamedObject::GetName();
}

void LogBinaryProblem(const char* format, const Shader* asset)
{
    LogString(FormatString(format, AssetName(asset)).c_str(), 0, __FILE__, __LINE__, kLogModeError,
        asset != nullptr ? asset->GetInstanceID() : 0);
}

// A property-named value keeps only its property; a constant only its value.
FloatValue Convert(const FloatValue& value)
{
    return value.property != -1 ? FloatValue::Property(value.property) : FloatValue::Constant(value.value);
}

// Parsed order (pass, fail, depth-fail, compare) to the runtime's (compare, pass, fail, depth-fail).
void ConvertStencilFace(const ParserStencilFace& parsed, FloatValue face[4])
{
    face[ShaderState::kStencilCompare] = Convert(parsed.compareFunc);
    face[ShaderState::kStencilPass] = Convert(parsed.passOp);
    face[ShaderState::kStencilFail] = Convert(parsed.failOp);
    face[ShaderState::kStencilZFail] = Convert(parsed.zFailOp);
}

// Both offsets must be constants of exactly 1. An offset driven by a property never qualifies,
// even if its stored value is 1, because the property decides the value later.
bool IsShadowCasterWithUnitOffsets(const ParserState& parsed)
{
    const bool unitOffsets = parsed.offsetUnits.property == -1 && parsed.offsetUnits.value == 1.0f &&
        parsed.offsetFactor.property == -1 && parsed.offsetFactor.value == 1.0f;
    if (!unitOffsets || parsed.tags.empty())
        return false;
    const ShaderTagMap::const_iterator lightMode = parsed.tags.find(kTagLightMode);
    return lightMode != parsed.tags.end() && lightMode->second == GetShaderTagID("SHADOWCASTER");
}

// Fills the pass state from the parsed one. The state variant is requested last, when all render
// values and the program id are in place, so new fields belong above that call.
void BuildShaderState(ShaderState& state, const ParserState& parsed, ShaderPropertyNameSet& propertyNames)
{
    state.cull = Convert(parsed.cull);
    state.offsetUnits = Convert(parsed.offsetUnits);
    state.offsetFactor = Convert(parsed.offsetFactor);
    // Shadow casters bias in their own way: a plain unit offset is dropped.
    if (IsShadowCasterWithUnitOffsets(parsed))
        state.offsetUnits = state.offsetFactor = FloatValue::Constant(0.0f);
    state.blendSrc = Convert(parsed.blendSrc);
    state.blendDst = Convert(parsed.blendDst);
    state.blendSrcAlpha = Convert(parsed.blendSrcAlpha);
    state.blendDstAlpha = Convert(parsed.blendDstAlpha);
    state.colorMask = Convert(parsed.colorMask);
    state.alphaToMask = Convert(parsed.alphaToMask);
    state.blendOp = Convert(parsed.blendOp);
    state.blendOpAlpha = Convert(parsed.blendOpAlpha);
    state.zTest = Convert(parsed.zTest);
    state.zWrite = Convert(parsed.zWrite);
    state.stencilRef = Convert(parsed.stencilRef);
    // A stencil reference taken from a property adds that property to the pass's name set.
    // Constants (-1) and indices with built-in bits are left out.
    const int ref = state.stencilRef.property;
    if (ref != -1 && (uint32_t(ref) & FastPropertyName::kBuiltinMask) == 0)
        propertyNames.Insert(ref);
    state.stencilReadMask = Convert(parsed.stencilReadMask);
    state.stencilWriteMask = Convert(parsed.stencilWriteMask);
    ConvertStencilFace(parsed.stencil[kStencilFaceBoth], state.stencilBoth);
    ConvertStencilFace(parsed.stencil[kStencilFaceFront], state.stencilFront);
    ConvertStencilFace(parsed.stencil[kStencilFaceBack], state.stencilBack);
    state.gpuProgramID = parsed.gpuProgramID;
    state.GetOrCreateStateVariant(0, nullptr, &GetShaderPassContext().properties);
}

// Both lists have the same type, so swapping matrices and vectors in a call compiles without
// warning. A constantBuffer of -1 means the values lie outside any buffer; otherwise it is the
// index that AddConstantBuffer returned.
void AddParsedValueParams(GpuProgramParameters& params, const ParserValueParamList& matrices,
    const ParserValueParamList& vectors, int constantBuffer, ShaderPropertyNameSet& names)
{
    for (const ParserValueParam& param : vectors)
        params.AddVectorParam(param.index, param.dataType, param.count, param.name.c_str(), constantBuffer, &names);
    for (const ParserValueParam& param : matrices)
        params.AddMatrixParam(param.index, param.dataType, param.name.c_str(), param.count, 4, constantBuffer, &names);
}

// Builds one variant, either from the asset's binary blob when gpuProgramIndex is set or from the
// parsed fields themselves. A blob entry is decoded into another ParserSubProgram and sent through
// this same function. If the entry is missing or cannot be decoded, the problem is logged and the
// parsed fields are used instead. Null means the device cannot use the program type, and callers
// must expect it.
SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderPropertyNameSet& names, Shader* asset)
{
    if (parsed.gpuProgramIndex != -1)
    {
        const uint8_t* entry = nullptr;
        uint32_t size = 0;
        if (asset != nullptr && asset->GetSubProgramBlobEntry(parsed.gpuProgramIndex, entry, size))
        {
            // Peeking at the type spares decoding an entry the device cannot use, and such an
            // entry is dropped without a log message. Type 0 is let through, so the decoder
            // decides about it.
            const int type = PeekSubProgramBlobType(entry, entry + size);
            if (type != 0 && !IsGpuProgramTypeUsable(type))
                return nullptr;
            if (ParserSubProgram* decoded = ParseSubProgramBlob(entry, entry + size))
            {
                // The decoded record is deleted right after this, so the built subprogram must not
                // keep pointers into it.
                SubProgram* built = BuildSubProgram(*decoded, names, asset);
                KEMRA_DELETE(decoded, kMemShader);
                return built;
            }
            LogBinaryProblem("Failed to load GpuProgram from binary shader data in '%s'.", asset);
        }
        else
        {
            LogBinaryProblem("Failed to find expected binary shader data in '%s'.", asset);
        }
    }
    if (!IsGpuProgramTypeUsable(int(parsed.programType)))
        return nullptr;
    SubProgram* sub = KEMRA_NEW(SubProgram, kMemShader)(int(parsed.programType), parsed.code.data(),
        parsed.code.size(), &names);
    sub->SetKeywords(parsed.keywords);
    ChannelAssigns& channels = sub->GetChannels();
    // Slots are narrowed to eight bits, so a binding must fit in -128 to 127.
    for (int slot = 0; slot < ChannelAssigns::kTargetCount; ++slot)
        channels.channels[slot] = int8_t(parsed.channelBindings.slots[slot]);
    channels.sourceMap = parsed.channelBindings.sourceMask;
    channels.targetMap = parsed.channelBindings.targetMask;
    // Without any bound target, source 0 is bound to target 0. This has to follow the copying of
    // the two masks, which would otherwise overwrite what Bind records.
    if (parsed.channelBindings.targetMask == 0)
        channels.Bind(0, 0);

    GpuProgramParameters& params = sub->GetParams();
    AddParsedValueParams(params, parsed.matrixParams, parsed.valueParams, -1, names);
    for (const ParserConstantBuffer& buffer : parsed.constantBuffers)
    {
        int bindPoint = -1;
        // The bind point is the position of the first binding with the buffer's name, not a number
        // stored in it. With bindings A, B, C, buffer B gets 1; a buffer with no match keeps -1.
        for (size_t i = 0; i < parsed.constantBufferBindings.size() && bindPoint == -1; ++i)
        {
            if (parsed.constantBufferBindings[i].name == buffer.name)
                bindPoint = int(i);
        }
        // Rounds the size up to a multiple of 16: 20 becomes 35, then 32 once the low four bits
        // are cleared, while 16 stays 16. The parameters and the device must be given the same
        // rounded size.
        const int size = (buffer.size + 15) & ~15;
        const int index = params.AddConstantBuffer(buffer.name.c_str(), size, bindPoint);
        GetGfxDevice().RegisterConstantBuffer(params.GetConstantBuffers()[size_t(index)].nameID, size);
        AddParsedValueParams(params, buffer.matrixParams, buffer.valueParams, index, names);
    }
    params.MakeReady();
    for (const ParserTextureParam& texture : parsed.textureParams)
        params.AddTextureParam(texture.unit, texture.sampler, texture.name.c_str(), texture.dimension, &names);
    for (const ParserBufferParam& buffer : parsed.bufferParams)
        params.AddBufferParam(buffer.index, buffer.name.c_str(), &names, -1, -1);
    return sub;
}

// Collects the variants of one stage that the device can use, so the result may hold fewer than
// were parsed, or none. The caller owns the reference the new program starts with and must release
// it.
Program* BuildProgram(const ParserProgram& parsed, int stage, int gpuProgramID, ShaderPropertyNameSet& names,
    Shader* asset)
{
    Program* program = KEMRA_NEW(Program, kMemShader)(int(parsed.subPrograms.size()), stage);
    program->SetGpuProgramID(gpuProgramID);
    const bool shadowSamplers = GetGraphicsCaps().hasShadowSamplers;
    // The index counts parsed entries, not added ones. If entry 0 is skipped, no other variant is
    // created early in its place.
    for (size_t i = 0; i < parsed.subPrograms.size(); ++i)
    {
        const ParserSubProgram& sub = *parsed.subPrograms[i];
        if (!shadowSamplers && sub.keywords.IsEnabled(kShadowsNativeKeyword))
            continue;
        SubProgram* built = BuildSubProgram(sub, names, asset);
        if (built == nullptr)
            continue;
        // The first variant is made at once, so one the device cannot run is dropped now.
        if (i == 0)
            built->EnsureGpuProgram();
        program->AddSubProgram(built);
    }
    return program;
}

// Builds an ordinary pass, or returns null when the device cannot draw it, in which case the
// subshader simply goes without it. State comes first, then tags, then the stage programs, which
// are attached to that state. State and all stages add to the same property name set.
Pass* BuildPass(const ParserPass& parsed, Shader* asset)
{
    const ShaderTagMap::const_iterator lightMode = parsed.state.tags.find(kTagLightMode);
    // Deferred shading passes are kept only where the device can draw them.
    if (lightMode != parsed.state.tags.end() && lightMode->second == GetShaderTagID("Deferred") &&
        !GetGraphicsCaps().hasDeferredShading)
        return nullptr;
    Pass* pass = KEMRA_NEW(Pass, kMemShader)(Pass::kNormal);
    BuildShaderState(pass->GetState(), parsed.state, pass->GetPropertyNames());
    for (const auto& tag : parsed.state.tags)
        pass->GetTags()[tag.first] = tag.second;
    // A lit pass with no light mode of its own is given the vertex one. The parsed tags must
    // already be copied, so that an explicit light mode wins.
    if (parsed.state.lighting && pass->GetTag(kTagLightMode) == -1)
        pass->GetTags()[kTagLightMode] = kTagValueVertex;
    pass->SetName(parsed.state.name.c_str());
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        if (parsed.programs[stage] == nullptr)
            continue;
        Program* program =
            BuildProgram(*parsed.programs[stage], stage, parsed.state.gpuProgramID, pass->GetPropertyNames(), asset);
        pass->GetState().SetStageProgram(stage, program);
        // Gives up the reference from creation; the pass state must hold its own by now.
        program->Release(kMemShader);
    }
    // Pruning waits until the programs of all stages are attached, since it judges the state as a
    // whole.
    pass->GetState().PruneUnsupportedVariants();
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = KEMRA_NEW(Pass, kMemShader)(Pass::kGrab);
    pass->SetName(parsed.name.c_str());
    for (const auto& tag : parsed.tags)
        pass->GetTags()[tag.first] = tag.second;
    if (!parsed.textureName.empty())
    {
        FastPropertyName name;
        name.Init(parsed.textureName.c_str());
        pass->SetGrabTextureName(name.index);
    }
    return pass;
}

// False when the used passes cannot be found (the subshader is then dropped).
bool AddUsedPasses(SubShader& subShader, const ParserUsePass& parsed, BuildContext& context)
{
    const EngineString& path = parsed.passPath;
    // Splits at the last slash, because shader names may contain slashes themselves:
    // "Custom/Glow/BASE" gives shader "Custom/Glow" and pass "BASE". A slash at position 0 would
    // leave no shader name and is refused.
    const size_t slash = path.rfind('/');
    if (slash == EngineString::npos || slash == 0)
    {
        // A malformed path is reported but returns true, so the subshader survives without the
        // borrowed passes.
        context.errors.AddError("UsePass: unable to separate shader/passname part in '" + path + "'", -1, false);
        return true;
    }
    // The whole shader-name part is used, however long.
    const EngineString shaderName = path.substr(0, slash);
    const EngineString passName = path.substr(slash + 1);
    Shader* shader = FindShaderForFallback(shaderName.c_str(), context.dependencies, context.fallbackMode);
    IntShader* runtime = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // A shader without a runtime shader or subshaders has no pass to lend.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return false;
    dynamic_array<Pass*> found(kMemShader);
    // Only the first subshader of the other shader is searched. The pointers found are added as
    // they are, without cloning, so a change made to a borrowed pass here would also reach the
    // shader it came from.
    runtime->GetSubShader(0).CollectPassesByName(passName.c_str(), found);
    for (Pass* pass : found)
        subShader.AddPass(pass);
    return !found.empty();
}

// Builds the passes in their parsed order. A normal pass that comes back null is skipped, but a
// failed UsePass discards the whole subshader, including passes already added, and returns null.
SubShader* BuildSubShader(const ParserSubShader& parsed, BuildContext& context)
{
    SubShader* subShader = KEMRA_NEW(SubShader, kMemShader)();
    for (const ParserBasePass* base : parsed.passes)
    {
        if (base->kind == kPassNormal)
        {
            if (Pass* pass = BuildPass(static_cast<const ParserPass&>(*base), context.asset))
                subShader->AddPass(pass);
        }
        else if (base->kind == kPassUse)
        {
            if (!AddUsedPasses(*subShader, static_cast<const ParserUsePass&>(*base), context))
            {
                KEMRA_DELETE(subShader, kMemShader);
                return nullptr;
            }
        }
        else
        {
            // Any kind other than normal or use is cast to a grab pass, so a new pass kind needs
            // its own branch above this one.
            subShader->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*base)));
        }
    }
    subShader->GetTags() = parsed.tags;
    subShader->SetLOD(parsed.lod);
    return subShader;
}

// Makes the sheet of default values, which the caller hands over to the IntShader. Colors are
// always stored with the gamma argument true, whatever their flags say, while vectors, floats and
// ranges follow the kGamma flag.
ShaderPropertySheet* BuildDefaultProperties(const ParserPropertyList& properties)
{
    ShaderPropertySheet* sheet = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const ParserProperty& property : properties)
    {
        FastPropertyName name;
        name.Init(property.name.c_str());
        const bool gamma = (property.flags & kGamma) != 0;
        const float* v = property.defaultValue;
        switch (property.type)
        {
        case kColor: sheet->SetVector(name.index, Vector4f(v[0], v[1], v[2], v[3]), true); break;
        case kVector: sheet->SetVector(name.index, Vector4f(v[0], v[1], v[2], v[3]), gamma); break;
        case kFloat:
        case kRange: sheet->SetFloat(name.index, v[0], gamma); break;
        case kTexture:
        {
            // The default texture is stored by name: its name is turned into an index just like a
            // property name, and no texture is looked up here.
            FastPropertyName defaultTexture;
            defaultTexture.Init(property.defaultTexture.c_str());
            sheet->AddTextureProperty(name.index, property.textureDimension, defaultTexture.index);
            break;
        }
        default: break;
        }
    }
    return sheet;
}

IntShader* BuildIntShader(const ParserShader& parsed, BuildContext& context)
{
    // Clearing must come before the subshaders are built, because UsePass lookups receive this
    // list too. For a baked shader the caller's list is the input and is kept.
    if (context.fallbackMode != 1)
        context.dependencies.clear();
    IntShader* shader = KEMRA_NEW(IntShader, kMemShader)();
    // A shader naming itself as fallback gets an error and no fallback name. The error arrives
    // after ParseAndBuildShader has tested for parse errors, so the build still goes on.
    if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
        context.errors.AddError(
            FormatString("can't fallback to the same shader name '%s'", parsed.name.c_str()), 0, true);
    else
        shader->SetFallbackName(parsed.fallback.c_str());
    shader->SetCustomEditor(parsed.customEditor.c_str());
    for (const ParserStringPair& dependency : parsed.dependencies)
        shader->GetDependencies().push_back(dependency);
    shader->SetDefaultProperties(BuildDefaultProperties(parsed.properties));
    for (const ParserSubShader* sub : parsed.subShaders)
    {
        if (SubShader* built = BuildSubShader(*sub, context))
            shader->AddSubShader(built);
    }
    // Fallbacks are set up after the shader's own subshaders are in, and before the caller checks
    // whether any subshader exists.
    shader->SetupFallback(context.dependencies, context.fallbackMode);
    shader->FinishSetup(context.dependencies, context.fallbackMode);
    return shader;
}
}

// Returns a new shader that the caller owns, or null if parsing fails, errors were reported, or no
// subshader is left. The text must end in a zero byte, since its length is measured with strlen.
IntShader* ParseAndBuildShader(const char* text, ShaderDependencyList& dependencies, bool isBaked, int renderer,
    Shader* shader, ShaderErrors& errors)
{
    // Has to run before the parse: stale errors left in the list could make the HasErrors test
    // below refuse good text.
    errors.RemoveNonKept();
    ParserShader* parsed = ParseShaderText(text, std::strlen(text), renderer, errors);
    if (parsed == nullptr)
        return nullptr;
    IntShader* built = nullptr;
    // The parser can return a tree and still have reported errors. Nothing is built then, but the
    // tree is freed below all the same.
    if (!errors.HasErrors())
    {
        BuildContext context{dependencies, isBaked ? 1 : 0, errors, shader};
        built = BuildIntShader(*parsed, context);
        if (built->GetSubShaderCount() == 0)
        {
            // With the fallback turned off in the source, the missing subshaders are not reported,
            // yet the result is still null.
            if (!parsed->fallbackOff)
            {
                const bool fromFile = shader == nullptr || shader->IsPersistent();
                errors.AddError(fromFile ? "Shader is not supported on this GPU (none of subshaders/fallbacks are "
                                           "suitable)"
                                         : "Shader is not supported. Are you creating a fixed function shader using "
                                           "Material(string) constructor?",
                    -1, true);
            }
            KEMRA_DELETE(built, kMemShader);
            built = nullptr;
        }
    }
    // The built shader outlives this tree, so nothing in it may point at the tree's strings or
    // lists.
    KEMRA_DELETE(parsed, kMemShader);
    return built;
}
}

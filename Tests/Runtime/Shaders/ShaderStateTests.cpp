/*
 * Checks how a shader pass's render state becomes device state: floats, constant or named, are
 * resolved from property sheets, clamped into a state variant chosen by key, and applied to a
 * recording device whose call list the tests compare. Further tests cover the order in which
 * values and textures are resolved, light modes read from tags, support decided from device
 * capabilities, and the reference counting of passes. The fixture installs the device before each
 * test, because building variants and applying states go through the current device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/MurmurHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderValueResolvers.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Tesslar::FloatValue;

// Interns the text and returns its index, the number by which sheets and FloatValue::Property
// refer to the name.
int Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

// Gives each test its own recording device, so calls and last values start out empty, and removes
// it again before the member is destroyed.
class ShaderStateTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }

    // The variant built for key 0 from `local`.
    const Tesslar::StateVariant& Build(Tesslar::ShaderState& state, const ShaderPropertySheet* local = nullptr)
    {
        // Key 0 is simply chosen here, not computed from values. The state must be fresh, as the
        // result is taken from index 0; the reference should not be kept while further variants
        // are added.
        state.GetOrCreateStateVariant(0, local, nullptr);
        return state.stateVariants[0];
    }

    ShaderTestDevice m_Device{kGfxRendererNull};
};
}

TEST_F(ShaderStateTest, StateKeysHashTheResolvedFloats)
{
    const int one = Name("_KeyOne"), zero = Name("_KeyZero"), five = Name("_KeyFive"), ten = Name("_KeyTen");
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(one, 1.0f);
    sheet.SetFloat(five, 5.0f);
    sheet.SetFloat(ten, 10.0f);
    const struct
    {
        std::vector<int> ids;
        uint32_t key;
    } cases[] = {
        {{one}, 0xFE035597u},
        {{zero}, 0xA60CA9B0u},  // missing everywhere: 0
        {{five, ten}, 0xADE85822u},
        {{}, 0u},
    };
    for (const auto& c : cases)
    {
        dynamic_array<int32_t> ids(kMemShader);
        for (int id : c.ids)
            ids.push_back(id);
        EXPECT_EQ(c.key, uint32_t(Tesslar::ShaderState::ComputeStateKey(ids, &sheet, nullptr))) << std::hex << c.key;
    }
    // Beyond the stack scratch the key is the same hash of the same bytes.
    dynamic_array<int32_t> many(kMemShader);
    // One id repeated 600 times adds its float each time, giving 2400 bytes; ids are not merged at
    // this stage.
    for (int i = 0; i < 600; ++i)
        many.push_back(one);
    std::vector<float> ones(600, 1.0f);
    EXPECT_EQ(ComputeMurmurHash2A(ones.data(), ones.size() * 4, 0x9747B28Cu),
        uint32_t(Tesslar::ShaderState::ComputeStateKey(many, &sheet, nullptr)));
}

TEST_F(ShaderStateTest, BlendDepthAndRasterValuesAreClampedAndTruncated)
{
    Tesslar::ShaderState state;
    // Values outside the range go to the nearest end: the mask 20 becomes 15, the operation -3
    // becomes 0, the depth test 12 becomes 8 and the cull mode 5 becomes 2.
    state.colorMask = FloatValue::Constant(20);
    state.blendOp = FloatValue::Constant(-3);
    state.blendSrc = FloatValue::Constant(10.9f);
    state.blendDst = FloatValue::Constant(3);
    state.zTest = FloatValue::Constant(12);
    state.zWrite = FloatValue::Constant(1);
    state.cull = FloatValue::Constant(5);
    // The same number goes into both offsets to show the difference: units become an integer, cut
    // towards zero to -1 rather than -2, while the factor stays a float.
    state.offsetUnits = FloatValue::Constant(-1.7f);
    state.offsetFactor = FloatValue::Constant(-1.7f);
    // A flag is set by a value that is not zero; cutting 0.5 to an integer first would lose it.
    state.alphaToMask = FloatValue::Constant(0.5f);
    const Tesslar::StateVariant& variant = Build(state);
    const GfxBlendState& blend = variant.blend->sourceState;
    EXPECT_EQ(15, blend.renderTargetWriteMask[0]);
    // The colour mask goes to the first render target, and the second keeps 0.
    EXPECT_EQ(0, blend.renderTargetWriteMask[1]);
    EXPECT_EQ(0, blend.blendOp);
    EXPECT_EQ(10, blend.srcBlend);
    EXPECT_EQ(3, blend.dstBlend);
    EXPECT_TRUE(blend.alphaToMask);
    EXPECT_EQ(8, variant.depth->sourceState.depthFunc);
    EXPECT_TRUE(variant.depth->sourceState.depthWrite);
    EXPECT_EQ(2, variant.raster->sourceState.cullMode);
    EXPECT_EQ(-1, variant.raster->sourceState.depthBias);
    EXPECT_FLOAT_EQ(-1.7f, variant.raster->sourceState.slopeScaledDepthBias);
    // With its stencil values left at their defaults, the state leaves the stencil test off.
    EXPECT_FALSE(variant.stencil->sourceState.stencilEnable);
    // The same key builds nothing more.
    state.GetOrCreateStateVariant(0, nullptr, nullptr);
    EXPECT_EQ(1u, state.stateVariants.size());
}

TEST_F(ShaderStateTest, BothFacesStencilGoesToTheFaceThatIsDrawn)
{
    const struct
    {
        int cull;
        bool front;
        bool back;
    } cases[] = {{2, true, false}, {1, false, true}, {0, true, true}};
    // Cull mode 2 draws front faces, 1 draws back faces and 0 draws both. A face that is not drawn
    // keeps compare 8 and pass operation 0, whatever stencilBoth says.
    for (const auto& c : cases)
    {
        Tesslar::ShaderState state;
        state.cull = FloatValue::Constant(float(c.cull));
        state.stencilBoth[Tesslar::ShaderState::kStencilCompare] = FloatValue::Constant(3);
        // Above the range, so the face that is drawn gets 7.
        state.stencilBoth[Tesslar::ShaderState::kStencilPass] = FloatValue::Constant(9);
        const GfxStencilState& stencil = Build(state).stencil->sourceState;
        EXPECT_TRUE(stencil.stencilEnable) << c.cull;
        EXPECT_EQ(c.front ? 3 : 8, stencil.stencilFuncFront) << c.cull;
        EXPECT_EQ(c.front ? 7 : 0, stencil.stencilPassOpFront) << c.cull;
        EXPECT_EQ(c.back ? 3 : 8, stencil.stencilFuncBack) << c.cull;
        EXPECT_EQ(255, stencil.readMask) << c.cull;
    }
}

// A file may hold any float: a NaN or infinity counts as 0 wherever an
// integer or a flag is made of it.
TEST_F(ShaderStateTest, NonFiniteValuesCountAsZero)
{
    const int nanName = Name("_StateNaN");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(nanName, nan);
    Tesslar::ShaderState state;
    // Pointers to the state's own members, so the loop below can give the same NaN property to all
    // sixteen.
    FloatValue* values[] = {&state.zTest, &state.zWrite, &state.cull, &state.blendSrc, &state.blendDst,
        &state.blendSrcAlpha, &state.blendDstAlpha, &state.blendOp, &state.blendOpAlpha, &state.colorMask,
        &state.offsetUnits, &state.offsetFactor, &state.stencilReadMask, &state.stencilWriteMask, &state.stencilRef,
        &state.alphaToMask};
    for (FloatValue* value : values)
        *value = FloatValue::Property(nanName);
    // Infinity is not clamped to the top of the range, as a large finite number would be, but
    // counts as 0 like NaN.
    state.stencilFront[0] = FloatValue::Constant(std::numeric_limits<float>::infinity());
    const Tesslar::StateVariant& variant = Build(state, &sheet);
    const GfxBlendState& blend = variant.blend->sourceState;
    EXPECT_EQ(0, blend.renderTargetWriteMask[0] + blend.srcBlend + blend.dstBlend + blend.blendOp + blend.blendOpAlpha);
    EXPECT_FALSE(blend.alphaToMask);
    EXPECT_EQ(0, variant.depth->sourceState.depthFunc);
    EXPECT_FALSE(variant.depth->sourceState.depthWrite);
    EXPECT_EQ(0, variant.raster->sourceState.cullMode);
    EXPECT_EQ(0, variant.raster->sourceState.depthBias);
    // The factor is kept as a float, yet a NaN does not get through to the device state here
    // either.
    EXPECT_EQ(0.0f, variant.raster->sourceState.slopeScaledDepthBias);
    EXPECT_EQ(0, variant.stencil->sourceState.readMask);
    EXPECT_EQ(0, variant.stencil->sourceState.stencilFuncFront);

    ShaderPassContext context;
    m_Device.calls.clear();
    // The stencil reference is not part of the variant but is resolved while applying, so its NaN
    // has to be caught on this path too.
    state.Apply(0, &sheet, context, nullptr);
    EXPECT_EQ(0, m_Device.lastStencilRef);
}

TEST_F(ShaderStateTest, ApplyingSetsProgramsThenBlendDepthRasterAndStencil)
{
    Tesslar::ShaderState state;
    SetTestStageProgram(state, 1, MakeTestProgram(1, {{ShaderKeywordSet(), "vertex"}}));
    SetTestStageProgram(state, 2, MakeTestProgram(2, {{ShaderKeywordSet(), "fragment"}}));
    const int refName = Name("_StateRef");
    state.stencilRef = FloatValue::Property(refName);
    ShaderPropertySheet material(kMemShader);
    // The reference is cut to an integer like the other values, so the device sees 3.
    material.SetFloat(refName, 3.9f);
    ShaderPassContext context;
    m_Device.calls.clear();
    // No variant and no GPU program exist yet. This first application creates both, which is why
    // two CreateGpuProgram calls stand ahead of SetShaders.
    const ChannelAssigns* channels = state.Apply(0, &material, context, nullptr);
    const std::vector<std::string> expected = {"CreateGpuProgram(4)", "CreateGpuProgram(4)", "SetShaders(vertex)",
        "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState(3)"};
    EXPECT_EQ(expected, m_Device.calls);
    // The returned channels are those of the vertex stage, stage 1, and the very same object
    // rather than a copy.
    EXPECT_EQ(&state.programs[1]->GetSubProgram(0)->GetChannels(), channels);
    EXPECT_NE(nullptr, m_Device.lastParams[2]);
    // Stage 0 has no program and must be passed as null, not left out, because the device reads
    // the stages by index.
    EXPECT_EQ(nullptr, m_Device.lastPrograms[0]);

    // With the context's stencil flag clear only the reference is set.
    context.applyStencil = 0;
    // Cleared so that the count below covers this application alone; the first one did record
    // SetStencilState(3).
    m_Device.calls.clear();
    state.Apply(0, &material, context, nullptr);
    EXPECT_EQ("SetGlobalStencilRefBits(3)", m_Device.calls.back());
    EXPECT_EQ(0u, m_Device.CountOf("SetStencilState(3)"));
}

TEST_F(ShaderStateTest, StatesNamingUndeclaredPropertiesKeyThemselvesAtEveryApplication)
{
    const int declared = Name("_StateDeclared"), external = Name("_StateExternal");
    ShaderPropertySheet shaderSheet(kMemShader);
    // This sheet plays the part of the shader's own declarations: a name found in it is declared,
    // and one that is not counts as external.
    shaderSheet.SetFloat(declared, 1.0f);
    Tesslar::ShaderState state;
    state.zTest = FloatValue::Property(external);
    state.blendSrc = FloatValue::Property(declared);
    // Names the same property as blendSrc, and must add no second entry to the list.
    state.blendDst = FloatValue::Property(declared);
    state.stencilRef = FloatValue::Property(Name("_StateRefOnly"));
    dynamic_array<int32_t> shaderIDs(kMemShader);
    // The shader-wide list already holds the external id, so collecting adds just the declared one
    // and the size ends at 2.
    shaderIDs.push_back(external);
    state.CollectPropertyIDs(&shaderSheet, shaderIDs);
    // blendSrc comes before zTest in the collection order; the reference is not taken.
    ASSERT_EQ(2u, state.propertyIDs.size());
    EXPECT_EQ(declared, state.propertyIDs[0]);
    EXPECT_EQ(external, state.propertyIDs[1]);
    EXPECT_TRUE(state.hasExternalProperties);
    EXPECT_EQ(2u, shaderIDs.size());

    // Builds the variant for key 0 without a sheet, which leaves one variant at index 0 before the
    // state is applied.
    state.GetOrCreateStateVariant(0, nullptr, nullptr);
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(external, 3.0f);
    ShaderPassContext context;
    // The 0 passed in is not used as the key, because an external property can differ from one
    // material to the next. The state hashes its own key from this sheet and builds a second
    // variant with depth test 3.
    state.Apply(0, &material, context, nullptr);
    ASSERT_EQ(2u, state.stateVariants.size());
    EXPECT_EQ(3, state.stateVariants[1].depth->sourceState.depthFunc);
}

TEST_F(ShaderStateTest, ValuesResolveFromTheLocalSheetTheGlobalSheetBuiltInsOrADefault)
{
    const int localName = Name("_ResolveLocal"), globalName = Name("_ResolveGlobal"), missing = Name("_ResolveNone");
    ShaderPropertySheet local(kMemShader), global(kMemShader);
    local.SetFloat(localName, 2.0f);
    global.SetFloat(globalName, 3.0f);
    // The local name is in both sheets with different values, so a result of 9 would mean that the
    // global sheet had been asked first.
    global.SetFloat(localName, 9.0f);
    m_Device.GetBuiltinParamValues().GetVectorParam(5) = Vector4f(7, 8, 9, 10);
    const struct
    {
        int id;
        float value;
        int source;
    } cases[] = {
        {localName, 2.0f, Tesslar::kValueFromLocal},
        {globalName, 3.0f, Tesslar::kValueFromGlobal},
        {int(0x40000005), 7.0f, Tesslar::kValueFromBuiltin},
        {-1, 0.0f, Tesslar::kValueIsConstant},
        {missing, 0.0f, Tesslar::kValueIsDefault},
    };
    for (const auto& c : cases)
    {
        Tesslar::ValueOrigin origin;
        EXPECT_EQ(c.value, Tesslar::ResolveFloatValue(&local, &global, c.id, origin)) << c.id;
        EXPECT_EQ(c.source, origin.source) << c.id;
    }
    Tesslar::ValueOrigin origin;
    // A missing matrix resolves to the identity and a missing buffer to id 0, so a caller gets
    // something usable either way.
    const Matrix4x4f identity = Tesslar::ResolveMatrixValue(&local, &global, missing, origin);
    EXPECT_EQ(1.0f, identity[0]);
    EXPECT_EQ(0u, Tesslar::ResolveBufferValue(&local, &global, missing, origin));
}

TEST_F(ShaderStateTest, ATextureOfTheWrongDimensionFallsToItsDefaultThenTheGlobalSheetThenTheBuiltInDefault)
{
    const int name = Name("_ResolveTex");
    ShaderPropertySheet local(kMemShader), global(kMemShader);
    // A cubemap under a name that is then asked for as 2D: the local sheet has the property, but
    // its dimension rules it out.
    local.SetTextureID(name, 21, kTexDimCUBE);
    Tesslar::ValueOrigin origin;
    TextureEnvironment record = Tesslar::ResolveTextureValue(&local, &global, name, kTexDim2D, origin);
    EXPECT_EQ(Tesslar::kValueIsDefault, origin.source);
    EXPECT_EQ(0, record.textureID);
    // The same request now finds a 2D texture in the global sheet, which is preferred to the
    // built-in default with id 0.
    global.SetTextureID(name, 22, kTexDim2D);
    record = Tesslar::ResolveTextureValue(&local, &global, name, kTexDim2D, origin);
    EXPECT_EQ(Tesslar::kValueFromGlobal, origin.source);
    EXPECT_EQ(22, record.textureID);
    // A request for any dimension accepts the cubemap, so the local sheet comes first again.
    record = Tesslar::ResolveTextureValue(&local, &global, name, kTexDimAny, origin);
    EXPECT_EQ(Tesslar::kValueFromLocal, origin.source);
    EXPECT_EQ(21, record.textureID);
}

TEST_F(ShaderStateTest, LightModesAndOptionsComeFromTheTags)
{
    const struct
    {
        const char* lightMode;
        int expected;
        bool logged;
    } cases[] = {{"forwardbase", 4, false}, {"ShadowCaster", 8, false}, {"Bogus", 0, true}, {nullptr, 0, false}};
    for (const auto& c : cases)
    {
        Tesslar::Pass* pass = KEMRA_NEW(Tesslar::Pass, kMemShader)(Tesslar::Pass::kNormal);
        if (c.lightMode != nullptr)
            pass->GetTags()[0] = GetShaderTagID(c.lightMode);
        // The option is one word among others in the tag, so it has to be found inside the text
        // rather than compared with the whole.
        pass->GetTags()[8] = GetShaderTagID("needs softvegetation");
        LogCapture log;
        pass->ComputeLightModeAndOptions();
        EXPECT_EQ(c.expected, pass->GetState().lightMode) << (c.lightMode ? c.lightMode : "none");
        // Without a light mode this looks for the bare prefix, so a message about any name at all
        // would fail the case.
        EXPECT_EQ(c.logged, log.Contains(std::string("Invalid lightMode: ") + (c.lightMode ? c.lightMode : "")));
        EXPECT_TRUE(pass->HasSoftVegetation());
        pass->Release();
    }
}

TEST_F(ShaderStateTest, BlendSupportFollowsTheSixCapabilityFlags)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so they are put back at the end; later
    // tests would otherwise see the last flag cleared.
    const GraphicsCaps saved = caps;
    const struct
    {
        const char* name;
        int src, dst, srcA, dstA, op, opA;
        // A pointer to a member, so the loop can clear the one flag that the row is about.
        bool GraphicsCaps::*flag;
    } cases[] = {
        {"destination colour", 1, 2, 1, 2, 0, 0, &GraphicsCaps::hasBlendSourceColorFactors},
        {"separate alpha", 1, 0, 0, 0, 0, 0, &GraphicsCaps::hasSeparateAlphaBlend},
        {"subtract", 1, 0, 1, 0, 1, 1, &GraphicsCaps::hasBlendSub},
        {"min", 1, 0, 1, 0, 3, 3, &GraphicsCaps::hasBlendMinMax},
        {"logic", 1, 0, 1, 0, 5, 5, &GraphicsCaps::hasBlendLogicOps},
        {"advanced", 1, 0, 1, 0, 21, 21, &GraphicsCaps::hasBlendAdvanced},
    };
    for (const auto& c : cases)
    {
        // Set again for each row, because the row before has left its flag cleared.
        caps.hasBlendSourceColorFactors = caps.hasSeparateAlphaBlend = caps.hasBlendSub = caps.hasBlendMinMax =
            caps.hasBlendLogicOps = caps.hasBlendAdvanced = true;
        Tesslar::ShaderState state;
        state.blendSrc = FloatValue::Constant(float(c.src));
        state.blendDst = FloatValue::Constant(float(c.dst));
        state.blendSrcAlpha = FloatValue::Constant(float(c.srcA));
        state.blendDstAlpha = FloatValue::Constant(float(c.dstA));
        state.blendOp = FloatValue::Constant(float(c.op));
        state.blendOpAlpha = FloatValue::Constant(float(c.opA));
        Build(state);
        EXPECT_TRUE(state.IsSupportedByDevice()) << c.name;
        caps.*c.flag = false;
        // The same built state now gives the other answer, so support is worked out from the
        // current capabilities at each call and not stored with the variant.
        EXPECT_FALSE(state.IsSupportedByDevice()) << c.name;
    }
    caps = saved;
}

TEST_F(ShaderStateTest, APassWithoutAVertexProgramIsUnsupportedWithItsConsoleLine)
{
    // The shader name in the console line comes from this setting, since the pass itself is given
    // just its own name.
    Tesslar::SetParseShaderName("Test/Support");
    Tesslar::Pass* pass = KEMRA_NEW(Tesslar::Pass, kMemShader)(Tesslar::Pass::kNormal);
    pass->SetName("BASE");
    ConsoleCapture console;
    EXPECT_FALSE(pass->IsSupported());
    EXPECT_EQ("WARNING: Shader Unsupported: 'Test/Support' - Pass 'BASE' has no vertex shader\n", console.Get());
    pass->Release();
    // A pass of this kind has no state of its own to apply: it is unsupported, and applying it
    // returns null instead of channels.
    Tesslar::Pass* use = KEMRA_NEW(Tesslar::Pass, kMemShader)(Tesslar::Pass::kUsePass);
    EXPECT_FALSE(use->IsSupported());
    EXPECT_EQ(nullptr, use->ApplyPass(0, nullptr, GetShaderPassContext(), nullptr));
    use->Release();
}

TEST_F(ShaderStateTest, SharedPassesLiveUntilTheirLastRelease)
{
    // The new pass comes with one reference, so AddRef makes two, and the pass must stay usable
    // after the first Release.
    Tesslar::Pass* pass = MakeTestPass(0, "shared");
    pass->AddRef();
    EXPECT_EQ(2, pass->GetRefCount());
    pass->Release();
    EXPECT_EQ(1, pass->GetRefCount());
    // The hash must repeat for equal input and change with the keyword set, here by enabling
    // keyword 3.
    const uint32_t hash = pass->ComputePropertiesHash(ShaderKeywordSet(), nullptr, nullptr);
    EXPECT_EQ(hash, pass->ComputePropertiesHash(ShaderKeywordSet(), nullptr, nullptr));
    EXPECT_NE(hash, pass->ComputePropertiesHash(TestKeywords({3}), nullptr, nullptr));
    // This gives up the last reference, so the pass must not be touched afterwards.
    pass->Release();
}

// The render loop, the batch renderer and the camera render sequence on the
// recording device: built-in values with known answers, node building and
// draw order, the render manager's passes and the faults they mend.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/IVRDevice.h"
#include "Runtime/Camera/ReflectionProbeData.h"
#include "Runtime/Camera/MeshIntermediateRenderer.h"
#include "Runtime/Camera/ReflectionProbeData.h"
#include "Runtime/Camera/ForwardSort.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderRecord.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Camera/ReplacementPass.h"
#include "Runtime/Graphics/SharedMaterialData.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Camera/TestRenderer.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// What the tests see drawn, in order: renderer names and renderables.
std::vector<std::string>* s_DrawLog = nullptr;
// Whether the keyword `s_ProbedKeyword` was on at each draw.
std::vector<bool>* s_KeywordLog = nullptr;
// Read only while s_KeywordLog is set, so a test has to set both before it draws.
int s_ProbedKeyword = 0;

// Both draw paths of LoggingRenderer come through here, so the keyword is read from the shared
// pass context at the moment of the draw, not when the pass was built. A test that points
// s_KeywordLog at a local vector must reset it to null before that vector goes.
void ProbeKeyword()
{
    if (s_KeywordLog != nullptr)
        s_KeywordLog->push_back(GetShaderPassContext().keywords.IsEnabled(s_ProbedKeyword));
}

// Stands in for a drawable and leaves a trace of how it was drawn: a single draw logs the plain
// name, a merged draw logs the name with a star. The counters rise on the one renderer through
// which a merged draw is called, while the log names every entry of it.
class LoggingRenderer : public TestRenderer
{
public:
    explicit LoggingRenderer(const char* name) : name(name) {}
    void Render(int, const ChannelAssigns&) override
    {
        ++singleDraws;
        ProbeKeyword();
        if (s_DrawLog != nullptr)
            s_DrawLog->push_back(name);
    }
    // The cast holds only if every renderer merged into one batch is a LoggingRenderer, so a test
    // must not let another kind of renderer batch with these.
    void RenderMultiple(const BatchEntry* entries, int count, bool, const ChannelAssigns&) override
    {
        ++multiDraws;
        lastMultiCount = count;
        for (int i = 0; i < count; ++i)
        {
            ProbeKeyword();
            if (s_DrawLog != nullptr)
                s_DrawLog->push_back(static_cast<LoggingRenderer*>(entries[i].renderer)->name + "*");
        }
    }
    std::string name;
    int singleDraws = 0;
    int multiDraws = 0;
    int lastMultiCount = 0;
};

// Puts a fixed word into the same log as the renderers, so its place between their draws can be
// compared.
class LoggingRenderable : public Renderable
{
public:
    void RenderRenderable(int32_t, ShaderPropertySheet&) override
    {
        if (s_DrawLog != nullptr)
            s_DrawLog->push_back("renderable");
    }
};

// The two program indices point into the blob that MakeShader sets on the shader. The pass has no
// LightMode tag, so it is drawn without any per-object light values.
const char* const kUnlitShader =
    "Shader \"Test/Unlit\" { SubShader { Pass { "
    "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } } } } }";

// A shader of one subshader tagged RenderType = `type`, with a normal pass
// and, when `caster`, a shadow-caster pass.
std::string TaggedShader(const char* name, const char* type, bool caster)
{
    const std::string programs = "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } "
                                 "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } } ";
    std::string text = std::string("Shader \"") + name + "\" { SubShader { Tags { \"RenderType\"=\"" + type +
        "\" } Pass { " + programs + "} ";
    // The caster pass comes second, so the pass that draws the object itself stays at index 0 in
    // both variants.
    if (caster)
        text += "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " + programs + "} ";
    return text + "} }";
}

// Reads a built-in vector by its shader name from the device's current values. An unknown name
// fails the test and yields zeros, so the caller's comparison still runs instead of indexing with
// -1.
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f(0, 0, 0, 0);
}

// The tolerance is relative for expected values above 1 in size and absolute below that: with
// 1e-5, an expected 3333.3333 may be off by about 0.033, an expected 0.3 by 0.00001. A tolerance
// of 0 asks for exact equality.
void ExpectNear(const Vector4f& expected, const Vector4f& actual, float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance * std::max(1.0f, std::fabs(expected[i]))) << what << " [" << i << "]";
}

// A recording device, cameras, renderers in the engine's culling scene and
// materials of a one-pass shader.
class RenderLoopTest : public CameraFixture
{
protected:
    // Installs the recording device and opens the draw log for the fixture's lifetime. Everything
    // changed here is global, so each change has its counterpart in TearDown; a derived fixture
    // calls this first and adds its own hooks after it.
    void SetUp() override
    {
        BuiltinShaderParams::InitializeNameMaps();
        m_Previous = SetGfxDevice(&m_Device);
        // The test shaders' "gles " programs need an ES level the recording
        // device does not report by itself.
        m_SavedApiLevel = GetGraphicsCaps().gles.apiLevel;
        GetGraphicsCaps().gles.apiLevel = 1;
        s_DrawLog = &m_Log;
    }
    // The order matters. Renderers leave the culling scene and are deleted first, as they refer to
    // materials among m_Objects; then the objects go, while the recording device is still
    // installed. The previous device comes back last, and the log pointer is cleared because m_Log
    // ends with the fixture.
    void TearDown() override
    {
        for (LoggingRenderer* renderer : m_Renderers)
        {
            // A test that takes a renderer out of the scene itself must set its handle to -1, or
            // it would be removed a second time here.
            if (renderer->sceneHandle >= 0)
                GetCullingScene().RemoveRenderer(renderer->sceneHandle);
            delete renderer;
        }
        m_Renderers.clear();
        // Newest first, so a material goes before the shader it was made from. The index is
        // compared before it is lowered: three objects give 2, 1, 0, and an empty list skips the
        // loop without wrapping below zero.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroyObjectImmediate(m_Objects[i], false);
        m_Objects.clear();
        s_DrawLog = nullptr;
        CameraFixture::TearDown();
        GetGraphicsCaps().gles.apiLevel = m_SavedApiLevel;
        SetGfxDevice(m_Previous);
    }

    // Builds a working shader from source text. The blob is set before the script because the text
    // names its programs by their index in that blob, and the awake call comes once both are in
    // place. The fixture destroys the shader in TearDown; m_Shader is not touched, so a caller who
    // wants materials of it assigns m_Shader itself.
    Shader& MakeShader(const char* text = kUnlitShader)
    {
        Shader* shader = static_cast<Shader*>(
            CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(shader);
        shader->Reset();
        shader->SetSubProgramBlob(TestProgramBlob());
        shader->SetScript(EngineString(text));
        shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Checked here so that a shader the device cannot run fails at its source, with the
        // programs it created, and not later as an empty draw log.
        EXPECT_TRUE(shader->IsSupported()) << m_Device.createdPrograms;
        return *shader;
    }

    // Makes a material of m_Shader, creating the plain unlit shader the first time if no test has
    // chosen another. Materials made one after the other therefore share a shader until m_Shader
    // is reassigned. A negative queue leaves the shader's own queue in force.
    Material& MakeMaterial(int queue = -1)
    {
        if (m_Shader == nullptr)
            m_Shader = &MakeShader();
        Material* material = Material::CreateMaterial(m_Shader, 0);
        m_Objects.push_back(material);
        if (queue >= 0)
            material->SetCustomRenderQueue(queue);
        return *material;
    }

    // Creates a renderer with exactly one material slot and adds it to the engine's culling scene.
    // A null material gives an empty slot, not a renderer without slots. The castShadows value 3
    // stands for a renderer that only casts shadows. The fixture keeps ownership, so callers may
    // hold the reference until TearDown but must not delete it.
    LoggingRenderer& AddRenderer(const char* name, const Vector3f& center, Material* material, int castShadows = 1)
    {
        LoggingRenderer* renderer = new LoggingRenderer(name);
        m_Renderers.push_back(renderer);
        renderer->Place(center, Vector3f(0.5f, 0.5f, 0.5f));
        renderer->materials.push_back(PPtr<Material>(material));
        renderer->SetCastShadows(castShadows);
        // Added last, when bounds, material and shadow mode are set. The handle is kept because
        // TearDown needs it to take the renderer out again.
        renderer->sceneHandle = GetCullingScene().AddRenderer(*renderer);
        return *renderer;
    }

    // A camera at the origin looking down +z onto a 200 x 100 target.
    Camera& MakeViewCamera(const char* name = "View", float depth = 0.0f)
    {
        Camera& camera = MakeCamera(name, Vector3f(0, 0, 0), depth);
        camera.SetClearFlags(Camera::kSolidColor);
        return camera;
    }

    // Draws everything the camera sees through its render loop.
    void RenderThrough(Camera& camera)
    {
        CullResults results;
        camera.CullWrapper(results);
        camera.RenderWithCullResults(results, GetShaderPassContext(), Camera::kRenderFlagSetupTarget);
        results.WaitForJobs();
    }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
    int m_SavedApiLevel = 0;
    std::vector<std::string> m_Log;
    std::vector<LoggingRenderer*> m_Renderers;
    std::vector<Object*> m_Objects;
    // The shader that MakeMaterial uses; null until the first material is made or a test picks
    // one.
    Shader* m_Shader = nullptr;
};
}

// Traced for near 0.3, far 1000 and a 200 x 100 target: 1 / far is 0.001; the screen terms are 1 +
// 1/200 = 1.005 and 1 + 1/100 = 1.01; the depth terms are 1 - far/near = -3332.3333 and far/near =
// 3333.3333, followed by the same two divided by far.
TEST_F(RenderLoopTest, CameraShaderValuesHaveTheirKnownAnswers)
{
    Camera& camera = MakeViewCamera();
    RenderTexture& target = MakeTexture(200, 100);
    camera.SetTargetTexture(&target);
    camera.SetNear(0.3f);
    camera.SetFar(1000.0f);
    CameraRenderingParams params;
    camera.GetRenderingParams(params);
    camera.SetCameraShaderProps(GetShaderPassContext(), params);
    ExpectNear(Vector4f(1, 0.3f, 1000, 0.001f), BuiltinVector(m_Device, "_ProjectionParams"), 1e-6f, "_ProjectionParams");
    ExpectNear(Vector4f(200, 100, 1.005f, 1.01f), BuiltinVector(m_Device, "_ScreenParams"), 1e-6f, "_ScreenParams");
    ExpectNear(Vector4f(-3332.3333f, 3333.3333f, -3.3323333f, 3.3333333f), BuiltinVector(m_Device, "_ZBufferParams"),
        1e-5f, "_ZBufferParams");

    // Half-height 5 at aspect 2 gives a half-width of 10, and the last component becomes 1 for an
    // orthographic camera.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetAspect(2.0f);
    camera.GetRenderingParams(params);
    camera.SetCameraShaderProps(GetShaderPassContext(), params);
    ExpectNear(Vector4f(10, 5, 0, 1), BuiltinVector(m_Device, "kemra_OrthoParams"), 1e-6f, "kemra_OrthoParams");
    // Detaches the texture from the camera again, so the camera does not go on pointing at it
    // while the fixture takes both down.
    camera.SetTargetTexture(nullptr);
}

TEST_F(RenderLoopTest, EveryCameraRenderReadsTheClockForTheTimeValues)
{
    FakeTimeSource clock;
    clock.deltaTime = 0.02f;
    Camera& camera = MakeViewCamera();
    CameraRenderingParams params;
    camera.GetRenderingParams(params);
    // Only the clock changes between the two calls; the camera and its parameters stay the same.
    // Values kept from the first call would therefore show up in the second comparison.
    clock.frameTime = 2.0;
    camera.SetCameraShaderProps(GetShaderPassContext(), params);
    const Vector4f first = m_Device.GetBuiltinParamValues().GetVectorParam(70);
    // The vector holds the time divided by 20, the time, twice and three times the time: 2.0 gives
    // 0.1, 2, 4, 6.
    EXPECT_EQ(Vector4f(2.0f * 0.05f, 2.0f, 4.0f, 6.0f), first);
    clock.frameTime = 3.0;
    camera.SetCameraShaderProps(GetShaderPassContext(), params);
    const Vector4f second = m_Device.GetBuiltinParamValues().GetVectorParam(70);
    EXPECT_EQ(Vector4f(3.0f * 0.05f, 3.0f, 6.0f, 9.0f), second);
    EXPECT_EQ(0.02f, m_Device.GetBuiltinParamValues().GetVectorParam(74).x);
}

TEST(RenderLoopValueTests, ClearMasksAndLinearClearColours)
{
    // Flag 3 gives 7 without its lowest bit and flag 4 clears nothing. The values 0 and 9 end up
    // with the full mask 7, just as 1 and 2 do.
    const struct
    {
        int flags;
        uint32_t mask;
    } masks[] = {{1, 7}, {2, 7}, {3, 6}, {4, 0}, {9, 7}, {0, 7}};
    for (const auto& row : masks)
        EXPECT_EQ(row.mask, Camera::ClearMaskOfFlags(row.flags)) << row.flags;
    // The curve has three parts. 0.04 lies on the straight piece, 0.04 / 12.92 = 0.003096; 0.5
    // uses ((0.5 + 0.055) / 1.055)^2.4 = 0.21404; and above 1 a plain power of 2.2 applies, so 2.0
    // becomes 4.5948. Alpha is passed through untouched, which is why it must come back as exactly
    // 0.25.
    const struct
    {
        float gamma;
        float linear;
    } colours[] = {{1.0f, 1.0f}, {2.0f, 4.5947933f}, {0.5f, 0.21404114f}, {0.04f, 0.0030959751f}};
    for (const auto& row : colours)
    {
        const ColorRGBAf linear = Camera::GammaToLinearClearColor(ColorRGBAf(row.gamma, row.gamma, row.gamma, 0.25f));
        EXPECT_NEAR(row.linear, linear.r, 1e-6f * std::max(1.0f, row.linear)) << row.gamma;
        EXPECT_EQ(0.25f, linear.a);
    }
}

TEST(RenderLoopValueTests, PassRecordKeysPackTheirFields)
{
    EXPECT_EQ(0x102E0950u, PackPassRecordKey(2, 0x105, -10.0f, 0x2A));
    // Nearer (smaller positive z) sorts first; bits 0-3 stay clear.
    EXPECT_LT(PackPassRecordKey(0, 0, 2.0f, 0), PackPassRecordKey(0, 0, 20.0f, 0));
    // Depth 0 with the last argument at 1 is the likeliest way for a small value to leak into the
    // low four bits.
    EXPECT_EQ(0u, PackPassRecordKey(0, 0, 0.0f, 0x1) & 0xFu);
}

TEST_F(RenderLoopTest, AmbientCoefficientsBecomeTheSevenProbeVectors)
{
    // Nine values per colour: red is 1 to 9, green 11 to 19, blue 21 to 29, so every number in an
    // expected vector tells which coefficient it came from.
    float coefficients[27];
    for (int i = 0; i < 9; ++i)
    {
        coefficients[i] = float(1 + i);
        coefficients[9 + i] = float(11 + i);
        coefficients[18 + i] = float(21 + i);
    }
    BatchRenderer batch;
    SetAmbientProbeShaderProps(batch, coefficients);
    // Red's vector is coefficients 3, 1 and 2, then coefficient 0 less coefficient 6: 4, 2, 3 and
    // 1 - 7 = -6. Green works out to the same last value, 11 - 17.
    ExpectNear(Vector4f(4, 2, 3, -6), BuiltinVector(m_Device, "kemra_SHAr"), 0, "SHAr");
    // Coefficients 4 and 5, then three times coefficient 6, then 7: 5, 6, 3 x 7 = 21, 8. The last
    // vector below gathers coefficient 8 of the three colours: 9, 19, 29.
    ExpectNear(Vector4f(5, 6, 21, 8), BuiltinVector(m_Device, "kemra_SHBr"), 0, "SHBr");
    ExpectNear(Vector4f(14, 12, 13, -6), BuiltinVector(m_Device, "kemra_SHAg"), 0, "SHAg");
    ExpectNear(Vector4f(9, 19, 29, 1), BuiltinVector(m_Device, "kemra_SHC"), 0, "SHC");
    // The batch has to know that values were sent outside its own draws, so sending them leaves a
    // mark on it.
    EXPECT_TRUE(batch.HasPendingProperties());
}

TEST_F(RenderLoopTest, AReflectionProbeBlendBecomesTheTwoProbesVectors)
{
    RendererReflectionProbeData blend{};
    blend.entries[0] = {Vector3f(1, 2, 3), Vector3f(1, 1, 2), 7, Vector4f(2, 0.01f, 0, 0), Vector3f(4, 5, 6), 1.0f};
    blend.entries[1] = {Vector3f(0, 0, 0), Vector3f(5, 5, 5), 9, Vector4f(1, 0.01f, 0, 0), Vector3f(0, 0, 0), 0.0f};
    blend.blend = 0.25f;
    BatchRenderer batch;
    SetReflectionProbes(batch, blend);
    ExpectNear(Vector4f(2, 0.01f, 0, 0), BuiltinVector(m_Device, "kemra_SpecCube0_HDR"), 0, "HDR0");
    // The box is the centre plus and minus the extent: (1, 2, 3) with (1, 1, 2) gives a maximum of
    // (2, 3, 5) and a minimum of (0, 1, 1). The minimum of the first probe carries the blend
    // weight 0.25 in its fourth component.
    ExpectNear(Vector4f(2, 3, 5, 1), BuiltinVector(m_Device, "kemra_SpecCube0_BoxMax"), 0, "BoxMax0");
    ExpectNear(Vector4f(0, 1, 1, 0.25f), BuiltinVector(m_Device, "kemra_SpecCube0_BoxMin"), 0, "BoxMin0");
    ExpectNear(Vector4f(4, 5, 6, 1), BuiltinVector(m_Device, "kemra_SpecCube0_ProbePosition"), 0, "Position0");
    // Centre 0 with extent 5, so the second probe's minimum is -5 on each axis.
    ExpectNear(Vector4f(-5, -5, -5, 1), BuiltinVector(m_Device, "kemra_SpecCube1_BoxMin"), 0, "BoxMin1");
    EXPECT_TRUE(batch.HasPendingProperties());
}

TEST_F(RenderLoopTest, TheBatchRendererMergesOnlyMergeableDrawsOfOnePass)
{
    const ChannelAssigns channelsA, channelsB;
    const ChannelAssigns* passA = &channelsA;
    const ChannelAssigns* passB = &channelsB;
    LoggingRenderer a("a"), b("b"), c("c");
    // c keeps the default and is not marked as able to batch, which makes it the renderer that
    // breaks a batch.
    a.canBatch = b.canBatch = true;
    const TransformInfo info{Matrix4x4f::Identity(), AABB::zero, AABB::zero, 0};
    {
        BatchRenderer batch;
        batch.Add(a, info, 0, passA, true);
        batch.Add(b, info, 0, passA, true);
        // Nothing has been drawn yet; both entries wait for the flush, which turns them into one
        // merged draw.
        EXPECT_EQ(2, batch.GetPendingEntryCount());
        batch.Flush();
    }
    // The merged draw is called through the first entry, so a counts it and b does not.
    EXPECT_EQ(1, a.multiDraws);
    EXPECT_EQ(2, a.lastMultiCount);
    EXPECT_EQ((std::vector<std::string>{"a*", "b*"}), m_Log);

    m_Log.clear();
    {
        BatchRenderer batch;
        batch.Add(a, info, 0, passA, true);      // one entry: the single draw at the flush
        batch.Add(c, info, 0, passA, true);      // c cannot merge: flushes a, drawn at once
        batch.Add(b, info, 0, passB, true);      // another pass opens a batch
        batch.Add(a, info, 0, passB, false);     // a pass that may not batch: b flushed, a at once
    }
    // No name has a star, as each batch held one entry when it was flushed. The order equals the
    // order of the Add calls: whatever is drawn at once must first flush what is waiting, or
    // transparent objects would come out in the wrong order.
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b", "a"}), m_Log);
}

TEST_F(RenderLoopTest, LODFadeSetsItsKeywordBitsAndSendsTheMagnitude)
{
    const struct
    {
        float fade;
        bool percentage;
        bool crossfade;
    } rows[] = {{0.0f, false, false}, {-0.25f, true, false}, {0.5f, false, true}};
    // One context serves all rows, so a row also shows that the earlier keyword was cleared: the
    // row with 0.5 must switch off keyword 29, which the row with -0.25 switched on.
    ShaderPassContext context;
    for (const auto& row : rows)
    {
        // The sign picks the keyword, negative for 29 and positive for 30, and zero clears both.
        // The device gets the size without the sign, so -0.25 arrives as 0.25.
        SetupLODFade(m_Device, context, row.fade);
        EXPECT_EQ(row.percentage, context.keywords.IsEnabled(29)) << row.fade;
        EXPECT_EQ(row.crossfade, context.keywords.IsEnabled(30)) << row.fade;
        EXPECT_EQ(std::fabs(row.fade), BuiltinVector(m_Device, "kemra_LODFade").x) << row.fade;
    }
    // Inverted culling is also told to shaders, as a sign in w; switching it back has to restore
    // 1.
    SetInvertedCulling(m_Device, true);
    EXPECT_EQ(-1.0f, BuiltinVector(m_Device, "kemra_WorldTransformParams").w);
    SetInvertedCulling(m_Device, false);
    EXPECT_EQ(1.0f, BuiltinVector(m_Device, "kemra_WorldTransformParams").w);
}

// Each renderer's lightmap scale-offsets reach the device before its draw;
// the default (1, 1, 0, 0) for an object without lightmaps, or when forced,
// goes out once while it stays, and a batch holding draws is drawn first.
TEST_F(RenderLoopTest, LightmapScaleOffsetsFollowTheRendererAndTheDefaultIsSentOnce)
{
    const Vector4f identity(1, 1, 0, 0);
    const struct
    {
        uint16_t lightmap;
        uint16_t realtime;
        bool force;
        bool sent;
        Vector4f st;
        Vector4f dynamicST;
    } rows[] = {
        {0xFFFF, 0xFFFF, false, true, identity, identity},                       // the walk's first default
        {0xFFFE, 0xFFFF, false, false, identity, identity},                      // still in force
        {0xFFFF, 0xFFFE, true, false, identity, identity},                       // forced, still in force
        {3, 0xFFFF, false, true, Vector4f(0.5f, 0.25f, 0.125f, 0), Vector4f(2, 3, 4, 5)},
        {0xFFFE, 7, false, true, Vector4f(0.5f, 0.25f, 0.125f, 0), Vector4f(2, 3, 4, 5)},
        {3, 7, true, true, identity, identity},                                  // a static batch's
        {3, 7, true, false, identity, identity},
        {0xFFFF, 0xFFFF, false, false, identity, identity},
        {0, 0xFFFF, false, true, Vector4f(0.5f, 0.25f, 0.125f, 0), Vector4f(2, 3, 4, 5)},
    };
    LoggingRenderer renderer("lit");
    renderer.SetLightmapST(Vector4f(0.5f, 0.25f, 0.125f, 0));
    renderer.SetRealtimeLightmapST(Vector4f(2, 3, 4, 5));
    // Remembers across calls whether the default is in force, so every row depends on the rows
    // before it and their order cannot be changed freely.
    LightmapScaleOffsetState state;
    BatchRenderer batch;
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        const auto& row = rows[i];
        renderer.SetLightmapIndex(row.lightmap);
        renderer.SetRealtimeLightmapIndex(row.realtime);
        // Row 4 is sent although its values equal those of row 3: only the default is held back,
        // an object's own values go out each time. After them the default has to be sent anew, as
        // row 5 shows, and rows 6 and 7 then find it in force.
        EXPECT_EQ(row.sent, SetLightmapScaleOffsets(state, batch, renderer, row.force)) << "row " << i;
        ExpectNear(row.st, BuiltinVector(m_Device, "kemra_LightmapST"), 0, "kemra_LightmapST");
        ExpectNear(row.dynamicST, BuiltinVector(m_Device, "kemra_DynamicLightmapST"), 0, "kemra_DynamicLightmapST");
    }

    // A pending draw is drawn before new values replace the ones it was added under.
    const ChannelAssigns channels;
    LoggingRenderer other("other");
    other.canBatch = renderer.canBatch = true;
    const TransformInfo info{Matrix4x4f::Identity(), AABB::zero, AABB::zero, 0};
    // Waiting under the scale-offsets of the last row above. The next call brings the default, so
    // this draw has to leave the batch before the values change.
    batch.Add(other, info, 0, &channels, true);
    renderer.SetLightmapIndex(0xFFFF);
    renderer.SetRealtimeLightmapIndex(0xFFFF);
    EXPECT_TRUE(SetLightmapScaleOffsets(state, batch, renderer, false));
    EXPECT_EQ(0, batch.GetPendingEntryCount());
    EXPECT_EQ((std::vector<std::string>{"other"}), m_Log);
    batch.Add(other, info, 0, &channels, true);
    // The default is already in force, so nothing is sent and the waiting draw may stay and still
    // merge with later ones.
    EXPECT_FALSE(SetLightmapScaleOffsets(state, batch, renderer, true));
    EXPECT_EQ(1, batch.GetPendingEntryCount());
    // The batch is declared before the other renderer, the channels and the transform, so it
    // outlives them; it must not still hold an entry that points to them.
    batch.Flush();
}

namespace
{
// Logs its name with the x of the named built-in vectors the device holds
// when it is drawn (two decimals), merged draws too.
class ValueLoggingRenderer : public LoggingRenderer
{
public:
    ValueLoggingRenderer(const char* name, std::vector<const char*> vectors) : LoggingRenderer(name), m_Vectors(vectors) {}
    // The base class logs the name first, and the values are then added to that entry. This needs
    // s_DrawLog to be set, unlike the base class, which also draws without a log.
    void Render(int subset, const ChannelAssigns& channels) override
    {
        LoggingRenderer::Render(subset, channels);
        s_DrawLog->back() += Values();
    }
    void RenderMultiple(const BatchEntry* entries, int count, bool dynamic, const ChannelAssigns& channels) override
    {
        LoggingRenderer::RenderMultiple(entries, count, dynamic, channels);
        // The base class has just appended one entry per renderer, so they are the last ones in
        // the log. With 5 entries and a count of 2, i = 0 goes to entry 3 and i = 1 to entry 4.
        for (int i = 0; i < count; ++i)
            (*s_DrawLog)[s_DrawLog->size() - size_t(count - i)] += Values();
    }

private:
    std::string Values() const
    {
        std::string text;
        // Four characters hold two decimals for values from 0 up to 10: 0.5 becomes "0.500000" and
        // then "0.50". A negative value would lose a decimal to its sign.
        for (const char* name : m_Vectors)
            text += " " + std::to_string(BuiltinVector(GetGfxDevice(), name).x).substr(0, 4);
        return text;
    }
    std::vector<const char*> m_Vectors;
};
}

// Two objects of one lightmap, material and pass would merge into one draw;
// their own scale-offsets keep them apart, and the unlit one gets the default.
TEST_F(RenderLoopTest, TheForwardWalkSendsEachObjectsLightmapScaleOffsetsBeforeItsDraw)
{
    Camera& camera = MakeViewCamera();
    Material& material = MakeMaterial();
    // The realtime x is twice the scale, so the two values in an entry tell which vector was read.
    // The unlit object has a scale of 0.75 that must not appear in the log, since it gets the
    // default instead.
    const struct
    {
        const char* name;
        float z;
        uint16_t lightmap;
        float scale;
    } objects[] = {{"near", 4, 0, 0.5f}, {"middle", 8, 0, 0.25f}, {"unlit", 12, 0xFFFF, 0.75f}};
    for (const auto& object : objects)
    {
        ValueLoggingRenderer* renderer =
            new ValueLoggingRenderer(object.name, {"kemra_LightmapST", "kemra_DynamicLightmapST"});
        m_Renderers.push_back(renderer);
        renderer->Place(Vector3f(0, 0, object.z), Vector3f(0.5f, 0.5f, 0.5f));
        renderer->materials.push_back(PPtr<Material>(&material));
        renderer->canBatch = true;
        renderer->SetLightmapIndex(object.lightmap);
        renderer->SetLightmapST(Vector4f(object.scale, object.scale, 0, 0));
        renderer->SetRealtimeLightmapST(Vector4f(object.scale * 2, 1, 0, 0));
        renderer->sceneHandle = GetCullingScene().AddRenderer(*renderer);
    }
    RenderThrough(camera);
    // All three may batch and share a material, so a missing star shows that the changed values
    // split them: 0.25 for the middle object could not be sent without first drawing the near one.
    EXPECT_EQ((std::vector<std::string>{"near 0.50 1.00", "middle 0.25 0.50", "unlit 1.00 1.00"}), m_Log);
}

namespace
{
const float* HalfAmbient()
{
    // kemra_SHAr.x is the red band's coefficient 3.
    static const float coefficients[27] = {0, 0, 0, 0.5f};
    // Static, since the caller gets a bare pointer that has to stay valid after the return. The
    // values not listed are zero.
    return coefficients;
}
}

// The 27 ambient values go out only when they change, the walk starting
// from zeros: base passes of one ambient stay one merged draw, a pass
// without lights sends zeros only after something else was sent.
TEST_F(RenderLoopTest, TheForwardWalkSendsTheAmbientOnlyWhenItChangesStartingFromZeros)
{
    const std::string programs = KEMRA_TEST_PROGRAMS;
    Shader& lit = MakeShader(("Shader \"Test/Base\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " +
        programs + " } } }").c_str());
    Shader& unlit = MakeShader();
    // MakeMaterial takes whatever shader m_Shader points to, so switching it between the calls
    // gives one material of each shader.
    m_Shader = &lit;
    Material& litMaterial = MakeMaterial();
    m_Shader = &unlit;
    Material& unlitMaterial = MakeMaterial();
    const CameraHooks saved = GetCameraHooks();
    // Starts from the installed hooks and replaces a single one, so the others behave as before.
    CameraHooks hooks = saved;
    hooks.ambientProbe = &HalfAmbient;
    SetCameraHooks(&hooks);
    // Without per-object lights every base pass takes the camera's ambient.
    const CameraLightingHooks savedLighting = GetCameraLightingHooks();
    const CameraLightingHooks noLighting{};
    SetCameraLightingHooks(&noLighting);
    Camera& camera = MakeViewCamera();
    // The two lit objects share a material and an ambient, so they can merge. The unlit one lies
    // farthest away and is drawn after them, when the ambient on the device is no longer zero.
    const struct
    {
        const char* name;
        float z;
        Material* material;
    } objects[] = {{"lit near", 4, &litMaterial}, {"lit far", 8, &litMaterial}, {"unlit", 30, &unlitMaterial}};
    std::vector<LoggingRenderer*> drawn;
    for (const auto& object : objects)
    {
        ValueLoggingRenderer* renderer = new ValueLoggingRenderer(object.name, {"kemra_SHAr"});
        m_Renderers.push_back(renderer);
        renderer->Place(Vector3f(0, 0, object.z), Vector3f(0.5f, 0.5f, 0.5f));
        renderer->materials.push_back(PPtr<Material>(object.material));
        renderer->canBatch = true;
        renderer->sceneHandle = GetCullingScene().AddRenderer(*renderer);
        drawn.push_back(renderer);
    }
    RenderThrough(camera);
    // The stars show one merged draw under one ambient value. The unlit pass then needs zeros,
    // which differ from the 0.5 last sent, so they do go out.
    EXPECT_EQ((std::vector<std::string>{"lit near* 0.50", "lit far* 0.50", "unlit 0.00"}), m_Log);

    // Unlit objects alone: the zeros count as sent, the device keeps its value.
    GetCullingScene().RemoveRenderer(drawn[0]->sceneHandle);
    GetCullingScene().RemoveRenderer(drawn[1]->sceneHandle);
    // Marked as gone, or TearDown would remove them from the scene again.
    drawn[0]->sceneHandle = drawn[1]->sceneHandle = -1;
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam("kemra_SHAr", index));
    // A value the walk did not send itself. If the walk sent its starting zeros, the log would
    // read 0.00; the 0.25 shows that nothing was sent.
    if (index >= 0)
        m_Device.GetBuiltinParamValues().GetVectorParam(index) = Vector4f(0.25f, 0, 0, 0);
    m_Log.clear();
    RenderThrough(camera);
    EXPECT_EQ((std::vector<std::string>{"unlit 0.25"}), m_Log);
    // Both sets of hooks are global, so they are put back before the next test runs.
    SetCameraLightingHooks(&savedLighting);
    SetCameraHooks(&saved);
}

TEST_F(RenderLoopTest, BuiltinTextureSlotsOutsideTheRangeAreNullAndSlotOneIsTheActiveTexture)
{
    Camera& camera = MakeViewCamera();
    RenderLoop& loop = camera.GetRenderLoop();
    RenderTexture& texture = MakeTexture(8, 8);
    RenderLoop::SetBuiltinTexture(loop, 4, &texture);
    // Slot 1 has no storage of its own to read back: whatever is set here, reading it returns the
    // active texture.
    RenderLoop::SetBuiltinTexture(loop, 1, &texture);
    // 15 is past the last slot, so the texture is dropped, and reading 15 or -1 gives null instead
    // of a neighbouring value.
    RenderLoop::SetBuiltinTexture(loop, 15, &texture);
    EXPECT_EQ(&texture, RenderLoop::GetBuiltinTexture(loop, 4));
    EXPECT_EQ(RenderTexture::GetActive(), RenderLoop::GetBuiltinTexture(loop, 1));
    EXPECT_EQ(nullptr, RenderLoop::GetBuiltinTexture(loop, 15));
    EXPECT_EQ(nullptr, RenderLoop::GetBuiltinTexture(loop, -1));
    EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(2));
    // Empties the slot so the loop does not keep a pointer to the test's texture.
    RenderLoop::SetBuiltinTexture(loop, 4, nullptr);
    RenderLoop::SetBuiltinTexture(loop, 1, nullptr);
}

TEST_F(RenderLoopTest, NodesSplitAtQueue2500AndShadowsOnlyRenderersGiveNone)
{
    Camera& camera = MakeViewCamera();
    // 2500 is the last queue that counts as opaque and 2501 the first transparent one, so these
    // two sit on either side of the border.
    AddRenderer("opaque 2500", Vector3f(0, 0, 5), &MakeMaterial(2500));
    AddRenderer("transparent 2501", Vector3f(0, 0, 5), &MakeMaterial(2501));
    AddRenderer("shadows only", Vector3f(0, 0, 5), &MakeMaterial(), 3);
    AddRenderer("empty slot", Vector3f(0, 0, 5), nullptr);
    CullResults results;
    camera.CullWrapper(results);
    results.WaitForJobs();
    RenderLoop& loop = camera.GetRenderLoop();
    // The nodes are built from the loop's own matrix, so it has to be set before the build; a full
    // render does this itself.
    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    BuildRenderNodes(loop, results, ReplacementShaderRef());
    // Four renderers give three nodes. The empty slot is not dropped but takes the default
    // material and lands among the opaque nodes, after the one with queue 2500; the shadows-only
    // renderer gives none.
    ASSERT_EQ(2u, loop.opaqueNodes.size());
    ASSERT_EQ(1u, loop.transparentNodes.size());
    EXPECT_EQ(2500, loop.opaqueNodes[0].queue);
    EXPECT_EQ(Material::GetDefaultMaterial(), loop.opaqueNodes[1].material);
    EXPECT_EQ(2501, loop.transparentNodes[0].queue);
    for (const RenderNode& node : loop.opaqueNodes)
    {
        EXPECT_EQ(-1, node.GetSubShaderIndex());
        // The low 15 bits hold the subshader index, and kNoSubShaderIndex there is read back as
        // -1. The same field carries the culling flag, so the index has to be masked before it is
        // compared.
        EXPECT_EQ(kNoSubShaderIndex, node.subShaderAndInvert & 0x7FFF);
        EXPECT_FALSE(node.GetInvertCulling());
    }
}

TEST_F(RenderLoopTest, OpaqueDrawsNearestFirstTransparentFarthestFirstAndTheRenderableBetweenQueues)
{
    Camera& camera = MakeViewCamera();
    Material& opaque = MakeMaterial();
    Material& glass = MakeMaterial(3000);
    Material& overlay = MakeMaterial(3001);
    // Added out of drawing order, and the overlay at 8 lies between the two glass objects, so
    // neither insertion order nor distance alone gives the expected result.
    AddRenderer("far opaque", Vector3f(0, 0, 20), &opaque);
    AddRenderer("near opaque", Vector3f(0, 0, 4), &opaque);
    AddRenderer("near glass", Vector3f(0, 0, 6), &glass);
    AddRenderer("overlay", Vector3f(0, 0, 8), &overlay);
    AddRenderer("far glass", Vector3f(0, 0, 30), &glass);
    LoggingRenderable renderable;
    GetRenderManager().AddCameraRenderable(&renderable, 3000);
    RenderThrough(camera);
    // The renderable is a local, so the manager must let go of it before the test ends.
    GetRenderManager().RemoveCameraRenderable(&renderable);
    // Queue 3000 comes out as 30, then 6. The renderable registered at 3000 follows the objects of
    // that queue and precedes those of 3001.
    EXPECT_EQ((std::vector<std::string>{"near opaque", "far opaque", "far glass", "near glass", "renderable", "overlay"}),
        m_Log);
}

// The record keeps the last pass's cameras only; a renderer it cannot draw
// (no builder primitive) is a rectangle to skip.
TEST_F(RenderLoopTest, ARenderRecordHoldsTheLastPassAndSkipsWhatItCannotDraw)
{
    Camera& camera = MakeViewCamera();
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    AddRenderer("box", Vector3f(0, 0, 5), &MakeMaterial());
    const std::string path = ::testing::TempDir() + "render-record-test.json";
    // Removes what an earlier, interrupted run may have left, so the file read below is the one
    // written here.
    std::remove(path.c_str());
    RequestRenderRecord(path.c_str());
    EXPECT_TRUE(IsRenderRecordRequested());
    // Two passes with one camera: if the record gathered both, the rectangle would be counted
    // twice below.
    GetRenderManager().RenderCameras(0);
    GetRenderManager().RenderCameras(0);
    ASSERT_TRUE(WriteRenderRecord());
    EXPECT_FALSE(IsRenderRecordRequested());
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string record = text.str();
    auto count = [&record](const std::string& part) {
        size_t n = 0;
        // Steps on by one character after each hit, so the search ends at the end of the text and
        // overlapping hits would count as well.
        for (size_t at = record.find(part); at != std::string::npos; at = record.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(1u, count("\"pixelRect\"")) << record;
    EXPECT_EQ(1u, count("\"backgroundColor\": [0.25, 0.5, 0.75, 1]")) << record;
    EXPECT_EQ(1u, count("{\"mesh\": \"other\", \"skip\": [")) << record;
    EXPECT_EQ(0u, count("\"localToWorld\"")) << record;
    // Compares the position with 0: the record has to start with this text, not just contain it.
    EXPECT_EQ(0u, record.find("{\"colorSpace\": \"gamma\", \"cameras\": [")) << record;
    std::remove(path.c_str());
}

TEST_F(RenderLoopTest, ARenderRecordThatCannotBeStoredSaysSoAndNoneAskedForIsNoFailure)
{
    // With nothing requested there is nothing to store, and that counts as success.
    EXPECT_TRUE(WriteRenderRecord());
    LogCapture log;
    RequestRenderRecord("/nonexistent-folder/record.json");
    GetRenderManager().RenderCameras(0);
    EXPECT_FALSE(WriteRenderRecord());
    EXPECT_EQ(1u, log.CountContaining("Failed to store render record"));
    // The failed write also ends the request, so later passes do not go on recording for a file
    // that cannot be written.
    EXPECT_FALSE(IsRenderRecordRequested());
}

TEST_F(RenderLoopTest, RenderCamerasCallsOnRenderObjectOncePerRenderedCamera)
{
    Camera& first = MakeViewCamera("First", 0.0f);
    MakeViewCamera("Second", 1.0f);
    // Static because the callback captures nothing and can still reach it. It is set again below
    // so that a repeated run in the same process starts from 0.
    static int s_Calls = 0;
    s_Calls = 0;
    // The node belongs to the first camera but is called for both rendered cameras, so the count
    // of 2 is per camera and not per owner.
    RenderObjectNode node(&first, [](Behaviour&) { ++s_Calls; });
    GetRenderManager().AddOnRenderObject(node);
    GetRenderManager().RenderCameras(0);
    // The node is a local linked into the manager's list; it must be unlinked before it goes out
    // of scope.
    node.RemoveFromList();
    EXPECT_EQ(2, s_Calls);
}

// A camera destroyed from an earlier camera's render callbacks in the same
// pass is skipped, never read.
TEST_F(RenderLoopTest, ACameraDestroyedByAnEarlierCamerasRenderIsSkipped)
{
    static Kemra::GameObject* s_Victim = nullptr;
    static int s_Renders = 0;
    Camera& first = MakeViewCamera("First", 0.0f);
    MakeViewCamera("Second", 1.0f);
    // The object made last, which is the second camera's. The second camera has the greater depth
    // and so renders after the first, whose callback destroys it.
    s_Victim = m_Made.back();
    s_Renders = 0;
    static int32_t s_FirstID = 0;
    s_FirstID = first.GetInstanceID();
    auto callback = [](Object& camera) {
        ++s_Renders;
        // Acts only for the first camera and only while the victim exists, so a second call cannot
        // destroy it again.
        if (camera.GetInstanceID() == s_FirstID && s_Victim != nullptr)
        {
            DestroyObjectImmediate(s_Victim, false);
            s_Victim = nullptr;
        }
    };
    GlobalCallbacks::Get().cameraRender.Register(callback);
    GetRenderManager().RenderCameras(0);
    GlobalCallbacks::Get().cameraRender.Unregister(callback);
    // The fixture lists the objects it made and destroys them later; this one is gone already, so
    // it has to leave the list.
    m_Made.pop_back();
    // One call means that the second camera got no render event at all. The manager's list has
    // also dropped it and holds the first camera alone.
    EXPECT_EQ(1, s_Renders);
    EXPECT_EQ(1u, GetRenderManager().GetOnscreenCameras().size());
}

TEST_F(RenderLoopTest, ACameraRenderingItselfAgainIsRefusedAndTheOuterRenderGoesOn)
{
    static Camera* s_Camera = nullptr;
    static int s_Inner = 0;
    Camera& camera = MakeViewCamera();
    s_Camera = &camera;
    s_Inner = 0;
    auto callback = [](Object&) {
        // The inner attempt is made once. Were it not refused, the inner render would call this
        // callback again, and this check keeps the test from recursing without end.
        if (s_Inner++ > 0)
            return;
        CullResults inner;
        // Marked valid so that the call is not turned away because its results are empty, which
        // would hide the refusal under test.
        inner.isValid = true;
        s_Camera->RenderWithCullResults(inner, GetShaderPassContext(), 0);
    };
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    LogCapture log;
    GlobalCallbacks::Get().cameraRender.Register(callback);
    RenderThrough(camera);
    GlobalCallbacks::Get().cameraRender.Unregister(callback);
    EXPECT_TRUE(log.Contains("Attempting to render from a camera that is currently rendering. Create a copy of the "
                             "camera (Camera.CopyFrom) if you wish to do this."));
    // One entry: the inner call drew nothing, and the outer render still drew its object after the
    // refusal. The flag checked next must be down again, or the camera could not render in the
    // next frame.
    EXPECT_EQ((std::vector<std::string>{"seen"}), m_Log);
    EXPECT_FALSE(camera.IsCurrentlyRendering());
}

TEST_F(RenderLoopTest, OneCamerasFrameKeepsTheOrderOfItsSteps)
{
    static std::vector<std::string>* s_Calls = nullptr;
    // Points at the device's own call list, so the callback's entry lands among the device calls
    // and its place can be compared with theirs.
    s_Calls = &m_Device.calls;
    Camera& camera = MakeViewCamera();
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    auto callback = [](Object&) { s_Calls->push_back("cameraRender"); };
    GlobalCallbacks::Get().cameraRender.Register(callback);
    m_Device.calls.clear();
    RenderThrough(camera);
    GlobalCallbacks::Get().cameraRender.Unregister(callback);
    const std::vector<std::string>& calls = m_Device.calls;
    // Finds the first call that starts with the prefix, at or after the given position, and
    // returns the size of the list when there is none. Because each search below starts where the
    // last one ended, a step that is missing or out of order makes its own position and all later
    // ones equal that size, and the checks fail.
    auto at = [&calls](const std::string& prefix, size_t from = 0) {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return i;
        return calls.size();
    };
    const size_t render = at("cameraRender");
    const size_t viewport = at("SetViewport", render);
    const size_t projection = at("SetProjectionMatrix", viewport);
    const size_t view = at("SetViewMatrix", projection);
    const size_t world = at("SetWorldMatrix", view);
    ASSERT_LT(render, calls.size());
    EXPECT_LT(viewport, calls.size());
    EXPECT_LT(projection, calls.size());
    EXPECT_LT(view, calls.size());
    EXPECT_LT(world, calls.size());
    EXPECT_EQ((std::vector<std::string>{"seen"}), m_Log);
    // The camera stays the current one after its render.
    EXPECT_EQ(camera.GetInstanceID(), GetRenderManager().GetCurrentCameraID());
}

// A forward camera runs each event's command buffers at its point of the
// frame, in the frame's order; the depth-texture events run only with a
// depth texture, the deferred ones not at all.
TEST_F(RenderLoopTest, CommandBuffersRunAtTheirCameraEventsInFrameOrder)
{
    static std::vector<std::string>* s_Order = nullptr;
    s_Order = &m_Log;
    Camera& camera = MakeViewCamera();
    AddRenderer("opaque", Vector3f(0, 0, 5), &MakeMaterial());
    // One buffer per event, each naming its event.
    for (int event = 0; event < CommandBufferEventLists::kCameraEventCount; ++event)
    {
        // Each buffer records a plugin event whose id is the camera event it is attached to, so
        // the log shows directly which events ran, in which order.
        RenderingCommandBuffer* own = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)();
        own->RecordIssuePluginEvent([](int id) { s_Order->push_back("event " + std::to_string(id)); }, event);
        camera.GetCommandBuffers().AddCommandBuffer(event, own);
        // Drops the creator's reference. The event list has to hold one of its own, as the buffer
        // runs later, during the render.
        own->Release(kMemRenderer);
    }
    RenderThrough(camera);
    // The numbers are not in frame order: 14 and 15 run before 12 and 13. Events 0 to 9 have a
    // buffer too and are absent because this camera makes no depth texture and does not use a
    // deferred path.
    EXPECT_EQ((std::vector<std::string>{"event 10", "opaque", "event 11", "event 14", "event 15", "event 12",
                  "event 13", "event 16", "event 17", "event 18", "event 19", "event 20"}),
        m_Log);
    // Cleared because the log it points to ends with this test's fixture.
    s_Order = nullptr;
}

// A shadow-casting directional light runs its command buffers around its
// screen-space mask; those of its shadow-map events run inside the map's
// drawing (with the map as the target), not around it.
TEST_F(RenderLoopTest, ALightsCommandBuffersRunAroundItsShadowPasses)
{
    static std::vector<std::string>* s_Order = nullptr;
    static CommandBufferEventLists* s_LightLists = nullptr;
    s_Order = &m_Log;
    // A local that the light below points to, so the hooks have to be put back and the pointer
    // cleared before it goes.
    CommandBufferEventLists lightLists(CommandBufferEventLists::kLightEventCount);
    s_LightLists = &lightLists;
    for (int event = 0; event < CommandBufferEventLists::kLightEventCount; ++event)
    {
        RenderingCommandBuffer* own = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)();
        own->RecordIssuePluginEvent([](int id) { s_Order->push_back("light event " + std::to_string(id)); }, event);
        lightLists.AddCommandBuffer(event, own);
        own->Release(kMemRenderer);
    }
    // The seams keep the structs' addresses: the stand-ins are static and
    // the installed ones are put back by address.
    const SceneCullingHooks* savedCulling = &GetSceneCullingHooks();
    const CameraLightingHooks* savedLighting = &GetCameraLightingHooks();
    static SceneCullingHooks culling;
    culling = {};
    // Replaces the search for lights: it hands the camera one shadow-casting light with the
    // buffers attached. The render then takes its normal way from these results.
    culling.setupVisibleLightsAndShadows = [](CullResults& results, Object&) {
        results.visibleLights.lights.push_back(VisibleLight{});
        VisibleLight& light = results.visibleLights.lights.back();
        light.type = 1;
        light.commandBuffers = s_LightLists;
        ShadowedLight shadowed;
        shadowed.lightInstanceID = 77;
        results.visibleLights.shadowedLights.push_back(shadowed);
        // A pointer into the list, good only as long as nothing more is added to it; with one
        // shadowed light that holds. The reference to the light is likewise taken after its own
        // insertion.
        light.shadowedLight = &results.visibleLights.shadowedLights.back();
    };
    SetSceneCullingHooks(&culling);
    static CameraLightingHooks lighting;
    lighting = *savedLighting;
    // Only its address is used, as a non-null job header and as a non-null shadow map. The
    // replaced hooks do not read through either pointer, and it must not be read as one.
    static int s_Header = 0;
    lighting.prepareShadowMaps = [](CullResults&, const VisibleLight&, const MinMaxAABB&) {
        return reinterpret_cast<ShadowMapJobHeader*>(&s_Header);
    };
    lighting.createShadowMapTexture = [](ShadowMapJobHeader*, ShaderPassContext&, CachedShadowMap&) {
        s_Order->push_back("shadow map");
        return reinterpret_cast<RenderTexture*>(&s_Header);
    };
    lighting.renderScreenSpaceShadows = [](Camera&, const VisibleLight&, CachedShadowMap&, ShaderPassContext&) {
        s_Order->push_back("screen-space mask");
        // No mask texture is handed back; the test is about when this is called, not about what it
        // makes.
        return static_cast<RenderTexture*>(nullptr);
    };
    SetCameraLightingHooks(&lighting);
    Camera& camera = MakeViewCamera();
    RenderThrough(camera);
    SetCameraLightingHooks(savedLighting);
    SetSceneCullingHooks(savedCulling);
    // Events 2 and 3 enclose the mask. The events of the shadow map do not appear, since they run
    // inside the map's drawing, which the replaced hook leaves out.
    EXPECT_EQ((std::vector<std::string>{"shadow map", "light event 2", "screen-space mask", "light event 3"}),
        m_Log);
    s_Order = nullptr;
    s_LightLists = nullptr;
}

// DrawRenderer refuses a material slot the renderer lacks, once per slot.
TEST_F(RenderLoopTest, ACommandBufferDrawsOnlyARenderersOwnMaterialSlots)
{
    Kemra::GameObject* owner = CreateGameObject("Drawn by a buffer", "Transform", "MeshRenderer");
    m_Objects.push_back(owner);
    MeshRenderer& renderer = *owner->QueryComponent<MeshRenderer>();
    // One slot, so index 0 is the only one allowed; 1 is just past the end and -3 lies below the
    // start.
    renderer.SetMaterialCount(1);
    Material& material = MakeMaterial();
    renderer.SetMaterialAt(0, &material);
    RenderingCommandBuffer buffer;
    buffer.SetName("Renderer slots");
    buffer.RecordDrawRenderer(renderer.GetInstanceID(), material.GetInstanceID(), 1, -1);
    buffer.RecordDrawRenderer(renderer.GetInstanceID(), material.GetInstanceID(), -3, -1);
    LogCapture log;
    buffer.Execute(GetShaderPassContext());
    // Run twice so that a warning repeated for each execution would be counted as 2 below.
    buffer.Execute(GetShaderPassContext());
    EXPECT_EQ(1u, log.CountContaining("RenderingCommandBuffer: invalid material index 1 in DrawRenderer"));
    EXPECT_EQ(1u, log.CountContaining("RenderingCommandBuffer: invalid material index -3 in DrawRenderer"));
}

// A standalone render on a device in an invalid state ends the frame it
// began, renders nothing and leaves the current camera as it was.
TEST_F(RenderLoopTest, AStandaloneRenderOnAnInvalidDeviceRestoresTheCurrentCamera)
{
    Camera& current = MakeViewCamera("Current");
    Camera& other = MakeViewCamera("Other");
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    GetRenderManager().SetCurrentCamera(&current);
    // The device now reports a state in which it cannot render. The frame has been begun by the
    // time this is noticed, so leaving early still has to end it.
    m_Device.validState = false;
    m_Device.calls.clear();
    other.StandaloneRender(0, nullptr, "");
    m_Device.validState = true;
    EXPECT_EQ(current.GetInstanceID(), GetRenderManager().GetCurrentCameraID());
    EXPECT_TRUE(m_Log.empty());
    EXPECT_FALSE(m_Device.IsInsideFrame());
    EXPECT_NE(m_Device.calls.end(), std::find(m_Device.calls.begin(), m_Device.calls.end(), "EndFrame"));

    // The same call on a valid device draws the object, so the empty log above was due to the
    // device's state. The current camera is put back in this case too.
    other.StandaloneRender(0, nullptr, "");
    EXPECT_EQ((std::vector<std::string>{"seen"}), m_Log);
    EXPECT_EQ(current.GetInstanceID(), GetRenderManager().GetCurrentCameraID());
}

// Without a texture from the pool the depth texture is skipped with one
// warning per camera; the frame renders.
TEST_F(RenderLoopTest, DepthTextureModesRenderWithOneWarningWhenNoTextureCanBeHad)
{
    // The test needs the allocation to fail. Where a pool exists the textures would be made and no
    // warning would come, so it is skipped.
    if (GetTemporaryRenderTexturePool() != nullptr)
        GTEST_SKIP() << "the temporary pool exists in this program: its textures are real";
    Camera& camera = MakeViewCamera();
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    const bool savedRenderToTexture = GetGraphicsCaps().hasRenderToTexture;
    // Says that the device can render to textures, so the missing pool is what stops the depth
    // texture and not the capability.
    GetGraphicsCaps().hasRenderToTexture = true;
    LogCapture log;
    // Two modes with one camera: both renders fail to get a texture, yet the warning is logged
    // once, and the object is drawn in each of them.
    for (int mode : {1, 3})
    {
        camera.SetDepthTextureMode(mode);
        RenderThrough(camera);
        EXPECT_EQ(nullptr, camera.GetDepthTexture());
    }
    GetGraphicsCaps().hasRenderToTexture = savedRenderToTexture;
    EXPECT_EQ(1u, log.CountContaining("Camera depth texture could not be created"));
    EXPECT_EQ((std::vector<std::string>{"seen", "seen"}), m_Log);
}

TEST_F(RenderLoopTest, RenderToCubemapRefusesWhatItCannotRenderInto)
{
    Camera& camera = MakeViewCamera();
    Object* cubemap = CreateObjectFromClassID(89, 0, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(cubemap);
    RenderTexture& flat = MakeTexture(16, 16);
    // One row for each refusal: no target, a cubemap that has no readable data, and a render
    // texture of the wrong dimension. Each must fail with its own message.
    const struct
    {
        Texture* target;
        const char* message;
    } rows[] = {
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
        {static_cast<Texture*>(cubemap), "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {&flat, "Render texture must be a cubemap"},
    };
    for (const auto& row : rows)
    {
        LogCapture log;
        EXPECT_FALSE(camera.RenderToCubemap(row.target, 63)) << row.message;
        EXPECT_TRUE(log.Contains(row.message)) << row.message;
    }
}

// Without a temporary texture the render ends the frame it began and fails.
TEST_F(RenderLoopTest, RenderToCubemapWithoutATemporaryTextureEndsItsFrame)
{
    if (GetTemporaryRenderTexturePool() != nullptr)
        GTEST_SKIP() << "the temporary pool exists in this program: its textures are real";
    Camera& camera = MakeViewCamera();
    RenderTexture& cube = MakeTexture(16, 16);
    // Turns the flat test texture into one that passes the cubemap check, so the render gets as
    // far as asking for its temporary texture.
    cube.SetDimension(4);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedRT = caps.hasRenderToTexture, savedCube = caps.hasRenderToCubemap;
    // Both capabilities are switched on for the same reason: without them the call could fail
    // earlier, with another message.
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    LogCapture log;
    EXPECT_FALSE(camera.RenderToCubemap(&cube, 63));
    caps.hasRenderToTexture = savedRT;
    caps.hasRenderToCubemap = savedCube;
    EXPECT_TRUE(log.Contains("Error while rendering to cubemap - failed to get temporary render texture"));
    EXPECT_FALSE(m_Device.IsInsideFrame());

    // A caller's frame stays open.
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    // Here the caller has opened the frame. The failing render may close only a frame it began
    // itself, so this one must still be open afterwards.
    m_Device.BeginFrame();
    EXPECT_FALSE(camera.RenderToCubemap(&cube, 63));
    EXPECT_TRUE(m_Device.IsInsideFrame());
    m_Device.EndFrame();
    caps.hasRenderToTexture = savedRT;
    caps.hasRenderToCubemap = savedCube;
}

// A standalone render with a replacement shader (flags 0x21) draws through
// it without script callbacks or OnRenderObject; without one it calls them.
TEST_F(RenderLoopTest, AStandaloneRenderWithAReplacementShaderSkipsTheCallbacks)
{
    Camera& camera = MakeViewCamera();
    // A disabled camera is left out of the manager's passes but can still be rendered by a direct
    // call.
    camera.SetEnabled(false);
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    static int s_RenderObjects = 0;
    static int s_Standalone = 0;
    s_RenderObjects = s_Standalone = 0;
    RenderObjectNode node(&camera, [](Behaviour&) { ++s_RenderObjects; });
    GetRenderManager().AddOnRenderObject(node);
    auto standalone = [](Object&) { ++s_Standalone; };
    GlobalCallbacks::Get().cameraStandaloneRender.Register(standalone);
    // The replacement is the shader that AddRenderer's material was made with just above, so it is
    // set by now and its pass draws the object.
    camera.StandaloneRender(0, m_Shader, "");
    EXPECT_EQ(0, s_RenderObjects);
    EXPECT_EQ((std::vector<std::string>{"seen"}), m_Log);
    camera.StandaloneRender(0, nullptr, "");
    GlobalCallbacks::Get().cameraStandaloneRender.Unregister(standalone);
    node.RemoveFromList();
    EXPECT_EQ(1, s_RenderObjects);
    // The standalone event fires for both renders; only the per-object callback is left out with
    // the replacement shader.
    EXPECT_EQ(2, s_Standalone);
    EXPECT_EQ((std::vector<std::string>{"seen", "seen"}), m_Log);
}

TEST(RenderLoopValueTests, TheSortJobBudgetGrowsWithTheLogarithmOfTheCount)
{
    // The rows fit the whole part of log2(count) less 5, held between 0 and 4: 64 gives 6 - 5 = 1,
    // 127 still 1, 128 gives 2, and 1000 gives 9 - 5 = 4. Under 64 items the budget is 0.
    const struct
    {
        size_t count;
        int budget;
    } rows[] = {{0, 0}, {1, 0}, {2, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2}, {1000, 4}, {size_t(1) << 20, 4}};
    for (const auto& row : rows)
        EXPECT_EQ(row.budget, ParallelSortJobBudget(row.count)) << row.count;
}

// Over jobs, the forward sort gives what one std::sort with the same
// comparator gives, in both orders, with the whole job budget taken; under
// two items nothing is scheduled.
TEST(RenderLoopValueTests, TheParallelForwardSortOrdersAsOneSortDoes)
{
    // A fixed seed, so every run sorts the same data and a failure can be repeated.
    std::mt19937 random(51);
    std::uniform_real_distribution<float> distance(-300.0f, -1.0f);
    // The range lies on both sides of 2500, and with 3000 nodes over 1011 queue values many share
    // a queue, so the distance has to decide between them.
    std::uniform_int_distribution<int> queue(1995, 3005);
    std::vector<RenderNode> nodes(3000);
    std::vector<ForwardDrawItem> items;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i] = RenderNode{};
        nodes[i].queue = int16_t(queue(random));
        nodes[i].sortDistance = distance(random);
        nodes[i].sortingKey = 0x80008000u;
        // An item refers to its node by index; the sort moves the small items and leaves the nodes
        // in place.
        items.push_back(ForwardDrawItem{nullptr, int(i), 1u << 24});
    }
    for (bool opaque : {true, false})
    {
        std::vector<ForwardDrawItem> split = items, reference = items;
        // Holds bare pointers to the items and nodes, so those vectors must neither grow nor go
        // away before the fence has been waited for.
        const ForwardSortData data{split.data(), split.size(), nodes.data(), opaque, true};
        ParallelForwardSort sort(split.data(), split.size(), ForwardItemOrder{&data});
        JobFence fence;
        sort.Schedule(fence);
        WaitForJobFence(fence);
        // 3000 items allow four jobs, and the sort is expected to use all of them, so this fails
        // if the work is quietly done on one thread.
        EXPECT_EQ(ParallelSortJobBudget(split.size()), sort.GetJobsStarted());
        std::sort(reference.begin(), reference.end(), [&data](const ForwardDrawItem& a, const ForwardDrawItem& b) {
            return data.opaque ? OpaqueItemLess(data, a, b) : TransparentItemLess(data, a, b);
        });
        // std::sort does not keep equal items in order, so comparing node by node relies on the
        // comparator leaving no ties.
        for (size_t i = 0; i < split.size(); ++i)
            ASSERT_EQ(reference[i].nodeIndex, split[i].nodeIndex) << (opaque ? "opaque " : "transparent ") << i;
    }
    const ForwardSortData single{items.data(), 1, nodes.data(), true, true};
    ParallelForwardSort one(items.data(), 1, ForwardItemOrder{&single});
    JobFence fence;
    one.Schedule(fence);
    // One item is in order already, so no job is started, and waiting for the untouched fence must
    // return at once.
    EXPECT_EQ(0, one.GetJobsStarted());
    WaitForJobFence(fence);
}

// Replacement records: sorting key first, then the packed key, then the
// renderer's sort value with the larger first.
TEST(RenderLoopValueTests, ReplacementRecordsOrderBySortingKeyPackedKeyThenSortValueDescending)
{
    const struct
    {
        uint32_t sortingKeyA, keyA;
        uint16_t valueA;
        uint32_t sortingKeyB, keyB;
        uint16_t valueB;
        bool less;
    } rows[] = {
        {1, 9, 0, 2, 1, 0, true},    // sorting key decides before the packed key
        {2, 1, 0, 1, 9, 0, false},
        {5, 1, 0, 5, 2, 0, true},    // then the packed key
        {5, 2, 9, 5, 1, 0, false},
        {5, 3, 7, 5, 3, 2, true},    // then the larger sort value first
        {5, 3, 2, 5, 3, 7, false},
        {5, 3, 2, 5, 3, 2, false},   // equal records order neither way
    };
    // The rows come in mirrored pairs, so each rule is checked both ways. The last row compares
    // equal records and has to be false, because std::sort needs an order in which no record comes
    // before its equal.
    for (const auto& row : rows)
    {
        ReplacementRecord a{row.keyA, 0, 0, nullptr, 0, 0.0f, row.sortingKeyA, row.valueA};
        ReplacementRecord b{row.keyB, 0, 0, nullptr, 0, 0.0f, row.sortingKeyB, row.valueB};
        EXPECT_EQ(row.less, ReplacementRecordLess(a, b)) << row.sortingKeyA << " " << row.keyA << " " << row.valueA;
    }
}

// The record introsort over jobs gives one std::sort's order, starts no more
// sub-jobs than the budget, and under two records schedules nothing.
TEST(RenderLoopValueTests, TheRecordIntrosortOrdersAsOneSortWithinItsJobBudget)
{
    std::mt19937 random(113);
    // Covers the empty and the single list, the smallest one that needs sorting, 31 and 32 on
    // either side of a power of two, and sizes that may split into jobs.
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(31), size_t(32), size_t(65), size_t(700), size_t(5000)})
    {
        std::vector<DepthRecord> records(count), reference;
        // The range of keys grows with a quarter of the count, so about four records share a key:
        // 5000 records draw from 1251 values. The node index is unique and serves to follow each
        // record.
        for (size_t i = 0; i < count; ++i)
            records[i] = DepthRecord{uint32_t(random() % (count / 4 + 1)), int(i), 0, nullptr, 0, 0.0f};
        reference = records;
        ParallelIntroSort<DepthRecord, DepthRecordOrder> sort(records.data(), records.size(), &DepthRecordLess);
        JobFence fence;
        sort.Schedule(fence);
        if (count < 2)
        {
            EXPECT_TRUE(fence.IsEmpty()) << count;
        }
        WaitForJobFence(fence);
        // An upper limit and not an exact number, as how far this sort splits depends on where its
        // pivots fall.
        EXPECT_LE(sort.GetJobsStarted(), ParallelSortJobBudget(count)) << count;
        std::sort(reference.begin(), reference.end(), DepthRecordLess);
        // Only the keys are compared: records with equal keys may come out in either order in the
        // two sorts.
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(reference[i].key, records[i].key) << count << " at " << i;
        // Comparing keys would miss a record copied over another with the same key. Sorted, the
        // indices have to be exactly 0 to count - 1, which shows that each record is there once.
        std::vector<int> seen;
        for (const DepthRecord& record : records)
            seen.push_back(record.nodeIndex);
        std::sort(seen.begin(), seen.end());
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(int(i), seen[i]) << "a record was lost or doubled";
    }
    // Already sorted and all-equal inputs, the usual worst cases of quicksorts.
    for (int pattern = 0; pattern < 2; ++pattern)
    {
        std::vector<DepthRecord> records(4096);
        for (size_t i = 0; i < records.size(); ++i)
            records[i] = DepthRecord{pattern == 0 ? uint32_t(i) : 7u, int(i), 0, nullptr, 0, 0.0f};
        ParallelIntroSort<DepthRecord, DepthRecordOrder> sort(records.data(), records.size(), &DepthRecordLess);
        JobFence fence;
        sort.Schedule(fence);
        WaitForJobFence(fence);
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), DepthRecordLess)) << pattern;
    }
}

TEST_F(RenderLoopTest, DepthPassBatchesOnlyTheSameStateAndLODFadesOfOneBand)
{
    Shader& caster = MakeShader(TaggedShader("Test/Caster", "Opaque", true).c_str());
    Material* first = Material::CreateMaterial(&caster, 0);
    Material* second = Material::CreateMaterial(&caster, 0);
    m_Objects.push_back(first);
    m_Objects.push_back(second);
    LoggingRenderer& a = AddRenderer("a", Vector3f(0, 0, 5), first);
    LoggingRenderer& b = AddRenderer("b", Vector3f(0, 0, 6), first);
    LoggingRenderer& c = AddRenderer("c", Vector3f(0, 0, 7), second);
    // Counted by references: it is given back with Release at the end and not deleted.
    DepthPass* pass = new DepthPass(ReplacementShaderRef());
    for (LoggingRenderer* renderer : {&a, &b, &c})
        pass->AddRecord(*renderer, renderer->GetTransformInfo(), 0.0f, -1);
    ASSERT_EQ(3u, pass->records.size());
    // Copies, so the variants below change one field at a time and leave the pass's own records as
    // they are.
    const DepthRecord ra = pass->records[0], rb = pass->records[1], rc = pass->records[2];
    EXPECT_TRUE(pass->CanBatch(ra, rb));
    EXPECT_FALSE(pass->CanBatch(ra, rc)) << "another material's data";
    DepthRecord otherSub = rb;
    // Everything else equals the record that did batch, so the subshader index alone must split
    // them. The shader is tried in the same way next.
    otherSub.subShaderIndex = 1;
    EXPECT_FALSE(pass->CanBatch(ra, otherSub));
    DepthRecord otherShader = rb;
    otherShader.shader = m_Shader != nullptr ? m_Shader : &MakeShader();
    EXPECT_FALSE(pass->CanBatch(ra, otherShader));
    // The rows fit bands of a sixteenth, cut towards zero: 0.1 x 16 = 1.6 and 0.12 x 16 = 1.92 are
    // both band 1, while 0.13 x 16 = 2.08 is band 2. Likewise -0.5 is band -8 but -0.4999 is band
    // -7. No fade at all does not mix with any fade, however small, as 0 and 0.01 show.
    const struct
    {
        float previous, next;
        bool batches;
    } fades[] = {
        {0.0f, 0.0f, true}, {0.0f, 0.01f, false}, {0.0f, -0.01f, false}, {0.5f, -0.5f, false},
        {-0.5f, -0.5000005f, true}, {-0.5f, -0.4999f, false}, {0.1f, 0.12f, true}, {0.1f, 0.13f, false},
        {0.99f, 0.95f, true}, {1.0f, 0.99f, false},
    };
    for (const auto& row : fades)
    {
        DepthRecord p = ra, n = rb;
        p.lodFade = row.previous;
        n.lodFade = row.next;
        EXPECT_EQ(row.batches, pass->CanBatch(p, n)) << row.previous << " then " << row.next;
    }
    pass->Release();
}

// The depth pass draws only opaque materials whose shader has a shadow
// caster, skips shadows-only renderers and empty slots, draws on the device
// as one command after its sort and releases every queue entry it took.
TEST_F(RenderLoopTest, TheDepthPassDrawsOpaqueCastersNearestFirstAndReleasesItsQueue)
{
    Shader& caster = MakeShader(TaggedShader("Test/Caster", "Opaque", true).c_str());
    Shader& plain = MakeShader(TaggedShader("Test/Plain", "Opaque", false).c_str());
    Material* opaque = Material::CreateMaterial(&caster, 0);
    Material* transparent = Material::CreateMaterial(&caster, 0);
    Material* noCaster = Material::CreateMaterial(&plain, 0);
    for (Material* material : {opaque, transparent, noCaster})
        m_Objects.push_back(material);
    // One past the last opaque queue, so this material is left out although its shader has a
    // caster pass.
    transparent->SetCustomRenderQueue(2501);
    AddRenderer("far", Vector3f(0, 0, 20), opaque);
    AddRenderer("near", Vector3f(0, 0, 3), opaque);
    AddRenderer("glass", Vector3f(0, 0, 4), transparent);
    AddRenderer("plain", Vector3f(0, 0, 5), noCaster);
    AddRenderer("shadowsOnly", Vector3f(0, 0, 6), opaque, 3);
    AddRenderer("empty", Vector3f(0, 0, 7), nullptr);
    Camera& camera = MakeViewCamera();
    CullResults results;
    camera.CullWrapper(results);
    results.WaitForJobs();
    // All six are visible to the camera, so any that are missing from the log below were left out
    // by the pass and not by culling.
    ASSERT_EQ(6u, results.visibleNodes.size());

    const int referencesBefore = opaque->GetSharedMaterialData().GetRefCount();
    DepthPass* pass = new DepthPass(ReplacementShaderRef());
    // A second reference, so the pass can still be looked at after Submit has used up the first.
    pass->AddRef();
    // The records are ordered by their distance from the camera, so the matrix has to be in place
    // before they are added.
    pass->worldToCamera = camera.GetWorldToCameraMatrix();
    for (const VisibleNode& visible : results.visibleNodes)
        if (visible.renderer->GetCastShadows() != 3)
            pass->AddRecord(*visible.renderer, visible.transformInfo, visible.lodFade, -1);
    // Each record keeps its material's shared data alive while the draw is outstanding; the count
    // has to be back at its starting value once the pass has drawn.
    EXPECT_GT(opaque->GetSharedMaterialData().GetRefCount(), referencesBefore);
    m_Device.calls.clear();
    pass->Submit(nullptr);
    EXPECT_EQ((std::vector<std::string>{"near", "far"}), m_Log);
    EXPECT_EQ(1u, m_Device.CountOf("ExecuteAsync"));
    EXPECT_EQ(1, pass->GetRefCount()) << "the device dropped the reference it was handed";
    EXPECT_EQ(0u, pass->nodeQueue.GetEntryCount());
    EXPECT_EQ(referencesBefore, opaque->GetSharedMaterialData().GetRefCount());
    pass->Release();

    // The scene form skips the shadows-only renderer by itself.
    m_Log.clear();
    // The scene form takes no camera, so the view it sorts by has to be set on the device first.
    GetGfxDevice().SetViewMatrix(camera.GetWorldToCameraMatrix());
    RenderSceneDepthPass(results.visibleNodes, ReplacementShaderRef(), nullptr);
    EXPECT_EQ((std::vector<std::string>{"near", "far"}), m_Log);
    EXPECT_EQ(referencesBefore, opaque->GetSharedMaterialData().GetRefCount());

    // With a shadowed directional light SHADOWS_DEPTH (keyword 6) is on for
    // each draw of the pass and off after it.
    std::vector<bool> keywordOn;
    s_KeywordLog = &keywordOn;
    s_ProbedKeyword = 6;
    // Off beforehand, so finding it on at a draw can only be the work of the pass.
    GetShaderPassContext().keywords.Disable(6);
    RenderSceneDepthPass(results.visibleNodes, ReplacementShaderRef(), nullptr, true);
    // The log is a local, so the pointer goes back to null as soon as the pass has drawn.
    s_KeywordLog = nullptr;
    // Two entries, one for each of the two objects drawn, both with the keyword on.
    EXPECT_EQ(std::vector<bool>(2, true), keywordOn);
    EXPECT_FALSE(GetShaderPassContext().keywords.IsEnabled(6));
}

// What a deferred loop left for the forward pass is drawn into the depth
// buffer through the shadow-caster passes: all of it when the camera asks for
// a depth texture, only shadow receivers when just the main directional
// light casts shadows, nothing otherwise or on devices without depth textures.
TEST_F(RenderLoopTest, DeferredLeftoversDrawTheirDepthWhenTheDepthTextureNeedsThem)
{
    Shader& caster = MakeShader(TaggedShader("Test/Caster", "Opaque", true).c_str());
    Shader& plain = MakeShader(TaggedShader("Test/Plain", "Opaque", false).c_str());
    Material* casting = Material::CreateMaterial(&caster, 0);
    Material* noCaster = Material::CreateMaterial(&plain, 0);
    m_Objects.push_back(casting);
    m_Objects.push_back(noCaster);
    AddRenderer("receiver", Vector3f(0, 0, 3), casting);
    AddRenderer("plain", Vector3f(0, 0, 4), noCaster);
    AddRenderer("notReceiving", Vector3f(0, 0, 5), casting).SetReceiveShadows(false);
    Camera& camera = MakeViewCamera();
    CullResults results;
    camera.CullWrapper(results);
    results.WaitForJobs();
    ASSERT_EQ(3u, results.visibleNodes.size());
    // Built by hand in place of a deferred loop. Each node points to its visible record, so the
    // cull results have to outlive the list and stay unchanged.
    dynamic_array<RenderNode> leftovers(kMemTempAlloc);
    for (const VisibleNode& visible : results.visibleNodes)
    {
        RenderNode node{};
        node.material = visible.renderer->GetMaterial(0);
        node.shader = node.material->GetShader();
        node.visibleRecord = &visible;
        leftovers.push_back(node);
    }
    RenderLoop* loop = CreateRenderLoop(camera);
    loop->cullResults = &results;
    RenderTexture& target = MakeTexture(64, 32);
    RenderTexture& colour = MakeTexture(64, 32);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // The last row has both reasons to draw, and the missing depth textures still win. The object
    // without a caster pass is in no row, since there is no pass to draw its depth with.
    const struct
    {
        int depthTextureMode;
        bool mainLightShadows;
        bool hasDepthTextures;
        std::vector<std::string> drawn;
    } rows[] = {
        {0, false, true, {}},
        {1, false, true, {"receiver", "notReceiving"}},
        {0, true, true, {"receiver"}},
        {1, true, false, {}},
    };
    for (const auto& row : rows)
    {
        camera.SetDepthTextureMode(row.depthTextureMode);
        // Both fields are set together: the main light has to exist and its shadows have to be on
        // for the receivers to need depth.
        results.visibleLights.hasMainLight = row.mainLightShadows;
        results.visibleLights.directionalShadows = row.mainLightShadows;
        GetGraphicsCaps().hasDepthTextures = row.hasDepthTextures;
        m_Log.clear();
        RenderLeftoverDepthIfNeeded(*loop, leftovers, &colour, &target, GetShaderPassContext());
        EXPECT_EQ(row.drawn, m_Log) << "mode " << row.depthTextureMode << ", shadows " << row.mainLightShadows;
    }
    // The capabilities were copied as a whole, so whatever the rows changed comes back in one
    // step.
    GetGraphicsCaps() = savedCaps;
    // The calls above made the test's textures active; they are deactivated before the fixture
    // destroys them.
    RenderTexture::SetActive(nullptr);
    results.visibleLights.hasMainLight = false;
    DeleteRenderLoop(loop);
}

// A replacement pass draws each slot whose material's tag value has a
// subshader in the replacement shader, nearest first, and nothing else.
TEST_F(RenderLoopTest, TheReplacementPassDrawsMatchingTagsNearestFirstThroughTheDevice)
{
    // The replacement has one subshader, tagged Opaque. The material tagged Cutout finds no
    // partner there and is not drawn, although it is visible.
    Shader& opaqueShader = MakeShader(TaggedShader("Test/Opaque", "Opaque", false).c_str());
    Shader& otherShader = MakeShader(TaggedShader("Test/Other", "Cutout", false).c_str());
    Shader& replacement = MakeShader(TaggedShader("Test/Replace", "Opaque", false).c_str());
    Material* matching = Material::CreateMaterial(&opaqueShader, 0);
    Material* other = Material::CreateMaterial(&otherShader, 0);
    m_Objects.push_back(matching);
    m_Objects.push_back(other);
    // Added before the nearer one, so the expected order has to come from the sort.
    AddRenderer("far", Vector3f(0, 0, 30), matching);
    AddRenderer("cutout", Vector3f(0, 0, 4), other);
    AddRenderer("near", Vector3f(0, 0, 2), matching);
    Camera& camera = MakeViewCamera();
    CullResults results;
    camera.CullWrapper(results);
    results.WaitForJobs();
    ASSERT_EQ(3u, results.visibleNodes.size());
    const int referencesBefore = matching->GetSharedMaterialData().GetRefCount();
    m_Device.calls.clear();
    GetGfxDevice().SetViewMatrix(camera.GetWorldToCameraMatrix());
    RenderSceneShaderReplacement(results.visibleNodes, &replacement, "RenderType", nullptr);
    EXPECT_EQ((std::vector<std::string>{"near", "far"}), m_Log);
    EXPECT_EQ(1u, m_Device.CountOf("ExecuteAsync"));
    EXPECT_EQ(referencesBefore, matching->GetSharedMaterialData().GetRefCount());
    // Without a tag every material takes subshader 0.
    m_Log.clear();
    RenderSceneShaderReplacement(results.visibleNodes, &replacement, "", nullptr);
    // Now the cutout object is drawn as well, in its place by distance: 2, 4, 30.
    EXPECT_EQ((std::vector<std::string>{"near", "cutout", "far"}), m_Log);
}

namespace
{
// A stand-in stereo device: eye matrices offset by the eye, and every call
// the camera makes, in order.
class StandInVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return active; }
    Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) const override
    {
        calls.push_back("EyeView(" + std::to_string(eye) + ")");
        Matrix4x4f view = camera.GetWorldToCameraMatrix();
        // Shifts the view by 0.03 along x, to opposite sides for the two eyes, so their matrices
        // differ from each other and from the camera's own.
        view.Get(0, 3) += eye == 0 ? 0.03f : -0.03f;
        return view;
    }
    Matrix4x4f GetEyeProjectionMatrix(const Camera& camera, int eye) const override
    {
        calls.push_back("EyeProjection(" + std::to_string(eye) + ")");
        return camera.GetProjectionMatrix();
    }
    void GetCullingMatrices(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection) const override
    {
        calls.push_back("CullingMatrices");
        view = camera.GetWorldToCameraMatrix();
        projection = camera.GetProjectionMatrix();
    }
    void BeginCameraFrame(Camera&) override { calls.push_back("Begin"); }
    void SelectEye(int eye) override { calls.push_back("Select(" + std::to_string(eye) + ")"); }
    // Goes into the draw log as well as the call list, so a test can see which objects were drawn
    // before each eye was finished.
    void FinishEye(Camera&, int eye) override
    {
        calls.push_back("FinishEye(" + std::to_string(eye) + ")");
        if (s_DrawLog != nullptr)
            s_DrawLog->push_back("eye " + std::to_string(eye));
    }
    void FinishCameraFrame(Camera&) override { calls.push_back("Finish"); }

    bool active = true;
    // Mutable because the matrix getters are const and still have to record that they were called.
    mutable std::vector<std::string> calls;
};

// The hook is a plain function without state, so it reaches the current test's device through this
// pointer.
StandInVRDevice* s_VRDevice = nullptr;
IVRDevice* StandInDevice()
{
    return s_VRDevice;
}

// Installs the stand-in device through the camera hooks for one test.
class StereoRenderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        m_SavedHooks = GetCameraHooks();
        m_Hooks = m_SavedHooks;
        m_Hooks.vrDevice = &StandInDevice;
        SetCameraHooks(&m_Hooks);
        s_VRDevice = &m_VR;
    }
    // Undone in reverse: the hooks go back before the base fixture destroys the cameras, so
    // nothing asks for a device that is about to go.
    void TearDown() override
    {
        s_VRDevice = nullptr;
        SetCameraHooks(&m_SavedHooks);
        RenderLoopTest::TearDown();
    }
    // Leaves out the requests for eye matrices, whose number and place are not part of what is
    // tested. The prefix is matched at the start of the name, so "FinishEye(0)" stays in the list.
    std::vector<std::string> EyeCalls() const
    {
        std::vector<std::string> kept;
        for (const std::string& call : m_VR.calls)
            if (call.rfind("Eye", 0) != 0)
                kept.push_back(call);
        return kept;
    }

    StandInVRDevice m_VR;
    CameraHooks m_Hooks{};
    CameraHooks m_SavedHooks{};
};
}

// Each target-eye setting: which eyes are drawn, whether culling happens once
// for both, and the device's brackets around them.
TEST_F(StereoRenderTest, StereoRenderDrawsTheTargetedEyesBetweenTheDevicesBrackets)
{
    Camera& camera = MakeViewCamera();
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    // The target eye works as two bits: 1 for eye 0, 2 for eye 1, 3 for both and 0 for none. The
    // shared culling matrices are asked for only with 3. Mirroring keeps that shared culling but
    // draws eye 0 alone. In every row eye 0 is selected again before the frame is finished, even
    // when no eye was drawn.
    const struct
    {
        int targetEye;
        bool mirror;
        std::vector<std::string> calls;
        std::vector<std::string> drawn;
    } rows[] = {
        {3, false,
            {"Begin", "CullingMatrices", "Select(0)", "FinishEye(0)", "Select(1)", "FinishEye(1)", "Select(0)", "Finish"},
            {"seen", "eye 0", "seen", "eye 1"}},
        {1, false, {"Begin", "Select(0)", "FinishEye(0)", "Select(0)", "Finish"}, {"seen", "eye 0"}},
        {2, false, {"Begin", "Select(1)", "FinishEye(1)", "Select(0)", "Finish"}, {"seen", "eye 1"}},
        {3, true, {"Begin", "CullingMatrices", "Select(0)", "FinishEye(0)", "Select(0)", "Finish"}, {"seen", "eye 0"}},
        {0, false, {"Begin", "Select(0)", "Finish"}, {}},
    };
    const Matrix4x4f viewBefore = camera.GetWorldToCameraMatrix();
    for (const auto& row : rows)
    {
        camera.SetTargetEye(row.targetEye);
        camera.SetStereoMirrorMode(row.mirror);
        m_VR.calls.clear();
        m_Log.clear();
        camera.StereoRender(Camera::kRenderFlagSetupTarget);
        EXPECT_EQ(row.calls, EyeCalls()) << row.targetEye << (row.mirror ? " mirrored" : "");
        EXPECT_EQ(row.drawn, m_Log) << row.targetEye << (row.mirror ? " mirrored" : "");
        EXPECT_FALSE(camera.IsStereoRendering());
        // Compared exactly and not within a tolerance: the camera's own matrix has to come back
        // after the shifted eye matrices.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(viewBefore.m_Data[i], camera.GetWorldToCameraMatrix().m_Data[i]) << "matrices restored";
    }
}

// With an active device the render manager renders a targeting camera in
// stereo; without one (or with target eye 0) it renders once, in mono.
TEST_F(StereoRenderTest, TheRenderManagerRendersInStereoOnlyWithAnActiveDeviceAndATargetEye)
{
    Camera& camera = MakeViewCamera();
    AddRenderer("seen", Vector3f(0, 0, 5), &MakeMaterial());
    camera.SetTargetEye(3);
    EXPECT_TRUE(camera.GetStereoEnabled());
    GetRenderManager().RenderCameras(0);
    // The eye entries mark a stereo render. In the two mono cases below they are missing and the
    // object appears once.
    EXPECT_EQ((std::vector<std::string>{"seen", "eye 0", "seen", "eye 1"}), m_Log);
    m_VR.active = false;
    m_Log.clear();
    EXPECT_FALSE(camera.GetStereoEnabled());
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"seen"}), m_Log);
    m_VR.active = true;
    camera.SetTargetEye(0);
    m_Log.clear();
    EXPECT_FALSE(camera.GetStereoEnabled());
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"seen"}), m_Log);
}

namespace
{
// Stand-in light records: the renderer's name says how many additional
// per-pixel lights it has ("lit 2" has two); each additive pass logs its light.
struct StandInLights
{
    int additional;
    uint32_t flags;
};

// The loop allocates the records without knowing their type, so it asks for the size here and lays
// them out one after the other.
size_t StandInRecordSize()
{
    return sizeof(StandInLights);
}

// Reads the light count from the number after the first space, so "near 2" gives 2 and a name
// without a space gives 0. The record is built in memory that the loop owns. The returned count
// tells the loop how many additive draws the object needs.
int StandInSetup(const CullResults& results, int nodeIndex, uint32_t flags, int, void* record)
{
    const auto* renderer = static_cast<const LoggingRenderer*>(results.visibleNodes[size_t(nodeIndex)].renderer);
    const size_t space = renderer->name.find(' ');
    const int additional = space == std::string::npos ? 0 : std::atoi(renderer->name.c_str() + space + 1);
    new (record) StandInLights{additional, flags};
    return additional;
}

// What each destroy call was given: "destroy <built> of <records>, <lights>".
std::vector<std::string>* s_DestroyLog = nullptr;

void StandInDestroy(void* block, size_t stride, const int32_t* additional, size_t count)
{
    int built = 0;
    int lights = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // A negative count marks a record that was not built; its memory holds nothing and must
        // not be read.
        if (additional[i] < 0)
            continue;
        const auto& record = *static_cast<const StandInLights*>(static_cast<void*>(static_cast<char*>(block) + i * stride));
        // The count stored at setup has to match the one passed back for the same position, which
        // shows that records and counts were not shifted against each other.
        EXPECT_EQ(record.additional, additional[i]) << "record " << i << " is told its own answer";
        ++built;
        lights += record.additional;
    }
    if (s_DestroyLog != nullptr)
        s_DestroyLog->push_back("destroy " + std::to_string(built) + " of " + std::to_string(count) + ", " +
            std::to_string(lights));
}

// Gives every object the same zero ambient, so ambient changes do not split draws in these tests.
void StandInBase(const void*, ShaderPassContext&, float harmonics[27])
{
    std::fill(harmonics, harmonics + 27, 0.0f);
}

// Called before the draw it belongs to, so each additive draw in the log has its light's entry in
// front of it.
void StandInAddLight(const void*, int lightIndex, ShaderPassContext&)
{
    if (s_DrawLog != nullptr)
        s_DrawLog->push_back("light " + std::to_string(lightIndex));
}

std::string LitShader(bool vertexLitOnly)
{
    const std::string programs = "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } "
                                 "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } } ";
    if (vertexLitOnly)
        return "Shader \"Test/VertexLit\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } " + programs +
            "} Pass { Tags { \"LightMode\" = \"ForwardAdd\" } " + programs + "} } }";
    return "Shader \"Test/Lit\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " + programs +
        "} Pass { Tags { \"LightMode\" = \"ForwardAdd\" } " + programs + "} } }";
}

class ForwardLightPassTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        m_SavedLighting = GetCameraLightingHooks();
        // The entries are matched by position, so they have to follow the order of the struct's
        // fields; a null leaves that step out.
        const CameraLightingHooks hooks = {nullptr, &StandInRecordSize, &StandInSetup, &StandInDestroy, &StandInBase,
            &StandInAddLight, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        SetCameraLightingHooks(&hooks);
    }
    void TearDown() override
    {
        SetCameraLightingHooks(&m_SavedLighting);
        RenderLoopTest::TearDown();
    }
    // Makes a new shader on each call and leaves it in m_Shader, so materials made afterwards with
    // MakeMaterial use it too.
    Material& LitMaterial(bool vertexLitOnly = false)
    {
        m_Shader = &MakeShader(LitShader(vertexLitOnly).c_str());
        return MakeMaterial();
    }
    CameraLightingHooks m_SavedLighting{};
};
}

TEST_F(ForwardLightPassTest, AnAdditivePassIsDrawnOncePerAdditionalLightAndNeverWithoutOne)
{
    Camera& camera = MakeViewCamera();
    Material& lit = LitMaterial();
    // The digits in the names are the light counts that StandInSetup reads: two additional lights
    // here and none for the far object.
    AddRenderer("near 2", Vector3f(0, 0, 4), &lit);
    AddRenderer("far 0", Vector3f(0, 0, 20), &lit);
    RenderThrough(camera);
    // First passes of every node first (nearest first), then the additive
    // pass of the one object with lights, each light drawn alone.
    EXPECT_EQ((std::vector<std::string>{"near 2", "far 0", "light 0", "near 2", "light 1", "near 2"}), m_Log);
}

// The records of one loop go back in one call, which is told which of them
// were built: a node whose shader has nothing to draw on the path has none.
TEST_F(ForwardLightPassTest, TheLightRecordsOfALoopAreDestroyedInOneCallForTheBuiltOnes)
{
    // On the forward path both nodes have records, with 2 + 1 = 3 lights between them. On the
    // vertex-lit path this shader has no subshader to use, so neither record is built, yet the
    // call still covers both positions.
    const struct
    {
        int path;
        std::vector<std::string> log;
    } cases[] = {
        {kCullingPathForward, {"destroy 2 of 2, 3"}},
        {kCullingPathVertexLit, {"destroy 0 of 2, 0"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> destroyed;
        s_DestroyLog = &destroyed;
        Camera& camera = MakeViewCamera();
        camera.SetRenderingPath(c.path);
        Material& lit = LitMaterial();
        LoggingRenderer& near = AddRenderer("near 2", Vector3f(0, 0, 4), &lit);
        LoggingRenderer& far = AddRenderer("far 1", Vector3f(0, 0, 20), &lit);
        RenderThrough(camera);
        s_DestroyLog = nullptr;
        EXPECT_EQ(c.log, destroyed) << "path " << c.path;
        // The scene is shared by the cases, so this case's renderers are taken out, with their
        // handles marked as gone for TearDown, and its camera is switched off.
        for (LoggingRenderer* renderer : {&near, &far})
        {
            GetCullingScene().RemoveRenderer(renderer->sceneHandle);
            renderer->sceneHandle = -1;
        }
        camera.GetGameObject().SetActive(false);
    }
}

// On the vertex-lit path no per-pixel light is drawn: the vertex-lit
// subshader is chosen, and a shader with none draws nothing.
TEST_F(ForwardLightPassTest, TheVertexLitPathUsesNoAdditivePassAndSkipsShadersWithoutAVertexLitSubshader)
{
    // The lamp has two lights in every case. Forward draws it once and then once per light;
    // vertex-lit draws it once through the vertex subshader, and without such a subshader not at
    // all.
    const struct
    {
        bool withVertexLit;
        int path;
        std::vector<std::string> log;
    } cases[] = {
        {true, kCullingPathForward, {"lamp 2", "light 0", "lamp 2", "light 1", "lamp 2"}},
        {true, kCullingPathVertexLit, {"lamp 2"}},
        {false, kCullingPathVertexLit, {}},
    };
    for (const auto& c : cases)
    {
        m_Log.clear();
        Camera& camera = MakeViewCamera();
        camera.SetRenderingPath(c.path);
        const std::string programs = "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } "
                                     "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } } ";
        std::string text = "Shader \"Test/LitOrVertex\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " +
            programs + "} Pass { Tags { \"LightMode\" = \"ForwardAdd\" } " + programs + "} } ";
        if (c.withVertexLit)
            text += "SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } " + programs + "} } ";
        // The text lacks its last brace until here because the optional second subshader has to
        // fit inside it.
        m_Shader = &MakeShader((text + "}").c_str());
        LoggingRenderer& lamp = AddRenderer("lamp 2", Vector3f(0, 0, 4), &MakeMaterial());
        RenderThrough(camera);
        EXPECT_EQ(c.log, m_Log) << "path " << c.path << (c.withVertexLit ? " with" : " without") << " vertex lit";
        GetCullingScene().RemoveRenderer(lamp.sceneHandle);
        lamp.sceneHandle = -1;
        camera.GetGameObject().SetActive(false);
    }
}

namespace
{
// Found by type, since these renderers are created by the draw call and the test holds no pointer
// to them.
bool SeesMeshIntermediateRenderer(const CullResults& results)
{
    for (const VisibleNode& node : results.visibleNodes)
        if (dynamic_cast<MeshIntermediateRenderer*>(node.renderer) != nullptr)
            return true;
    return false;
}
}

// A mesh drawn by hand for one camera is culled and drawn in that camera's
// next render and gone after it; one for every camera stays until the frame
// clears the scene's list.
TEST_F(RenderLoopTest, AMeshDrawnForOneFrameIsCulledOnceAndThenGone)
{
    Camera& camera = MakeViewCamera();
    Mesh* mesh = NewCameraTestObject<Mesh>();
    m_Objects.push_back(mesh);
    const Vector3f points[3] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(0, 1, 0)};
    const int32_t triangle[3] = {0, 1, 2};
    mesh->SetVertices(points, 3);
    mesh->SetSubMeshCount(1, false);
    ASSERT_TRUE(mesh->SetTriangles(triangle, 3, 0));
    mesh->RecalculateBounds();
    Matrix4x4f inFront;
    inFront.SetTranslate(Vector3f(0, 0, 5));
    Matrix4x4f behind;
    behind.SetTranslate(Vector3f(0, 0, -5));

    // The first round gives the mesh to one camera; the second passes null, which means every
    // camera and puts it into the scene's list.
    for (Camera* target : {&camera, static_cast<Camera*>(nullptr)})
    {
        DrawMeshIntermediate(*mesh, inFront, &MakeMaterial(), 0, target, 0, nullptr);
        // Culled like scene renderers: one behind the camera is not seen.
        DrawMeshIntermediate(*mesh, behind, &MakeMaterial(), 0, target, 0, nullptr);
        // Two frames tell the lists apart: the camera's mesh is seen in frame 0 and gone in frame
        // 1, while the scene's is seen in both, as nothing clears that list between them.
        for (int frame = 0; frame < 2; ++frame)
        {
            CullResults results;
            camera.CullWrapper(results);
            results.WaitForJobs();
            int seen = 0;
            for (const VisibleNode& node : results.visibleNodes)
                seen += dynamic_cast<MeshIntermediateRenderer*>(node.renderer) != nullptr ? 1 : 0;
            EXPECT_EQ(frame == 0 || target == nullptr ? 1 : 0, seen) << (target ? "camera" : "scene") << " frame " << frame;
            camera.RenderWithCullResults(results, GetShaderPassContext(), Camera::kRenderFlagSetupTarget);
            // The results refer to renderers that are about to go, so jobs still using them have
            // to finish first.
            results.WaitForJobs();
            EXPECT_EQ(0u, camera.GetIntermediateRenderers().GetRendererCount());
        }
        // Ends the mesh drawn for every camera. In the first round the scene's list has nothing
        // from this test, and the call changes nothing.
        GetCullingScene().ClearIntermediateRenderers();
        CullResults after;
        camera.CullWrapper(after);
        after.WaitForJobs();
        EXPECT_FALSE(SeesMeshIntermediateRenderer(after));
    }
}

TEST_F(RenderLoopTest, AMeshSubsetOutOfRangeIsRefused)
{
    Mesh* mesh = NewCameraTestObject<Mesh>();
    m_Objects.push_back(mesh);
    LogCapture log;
    // The new mesh has no submesh 2. The draw has to be refused before a renderer is made, so the
    // scene's list stays empty.
    DrawMeshIntermediate(*mesh, Matrix4x4f::Identity(), nullptr, 0, nullptr, 2, nullptr);
    EXPECT_TRUE(log.Contains("Submesh index is out of bounds"));
    EXPECT_EQ(0u, GetCullingScene().GetIntermediateRendererCount());
}

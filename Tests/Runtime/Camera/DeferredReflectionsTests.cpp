// The deferred reflections' drawing order of probes and how each probe's
// box is drawn for where it lies along the camera's view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Tests/Runtime/Camera/DeferredTestSupport.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/LogCapture.h"

namespace
{
DeferredReflectionProbe Probe(int importance, float halfSize, int32_t texture)
{
    DeferredReflectionProbe probe;
    probe.importance = importance;
    probe.entry.extent = Vector3f(halfSize, halfSize, halfSize);
    probe.entry.textureID = texture;
    return probe;
}
}

TEST(DeferredReflectionsTests, LowerImportanceFirstThenTheLargerBoxSoSmallerOnesBlendOver)
{
    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    // Textures name the probes; 4 and 5 are equal in both keys and keep their order.
    probes.push_back(Probe(2, 1.0f, 1));
    probes.push_back(Probe(1, 1.0f, 2));
    probes.push_back(Probe(1, 8.0f, 3));
    probes.push_back(Probe(0, 0.5f, 4));
    probes.push_back(Probe(0, 0.5f, 5));
    probes.push_back(Probe(1, 3.0f, 6));
    SortReflectionProbesForDeferred(probes);
    const int32_t expected[] = {4, 5, 3, 6, 2, 1};
    ASSERT_EQ(6u, probes.size());
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(expected[i], probes[i].entry.textureID) << i;
}

TEST(DeferredReflectionsTests, ABoxIsAQuadMarkedOrSeenFromInsideByTheLimitsItsDepthRangeCrosses)
{
    // The camera at the origin looking along +z; limits 0.3 and 100. A box's
    // depth range is its centre's depth plus and minus its half diagonal.
    struct Case
    {
        const char* what;
        Vector3f center;
        float half;
        bool quad, mark, backFaces;
    };
    const float diagonal = std::sqrt(3.0f);
    const Case cases[] = {
        {"between the limits", {0, 0, 10}, 1.0f, false, true, false},
        {"holding the near limit", {0, 0, 1}, 1.0f, false, false, true},
        {"spanning both limits", {0, 0, 50}, 60.0f, true, false, false},
        {"reaching past the far limit only", {0, 0, 99}, 1.0f, false, false, false},
        // Depth is along the view axis only: off to the side still counts its depth.
        {"beside the camera", {20, 0, 0}, 1.0f, false, false, true},
        {"just before the near limit", {0, 0, 0.3f + diagonal + 0.01f}, 1.0f, false, true, false},
    };
    for (const Case& c : cases)
    {
        const ReflectionBoxDraw draw = ClassifyReflectionBox(Vector3f(0, 0, 1), Vector3f(0, 0, 0), 0.3f, 100.0f,
            c.center, Vector3f(c.half, c.half, c.half));
        EXPECT_EQ(c.quad, draw.quad) << c.what;
        EXPECT_EQ(c.mark, draw.mark) << c.what;
        EXPECT_EQ(c.backFaces, draw.backFaces) << c.what;
    }
}

TEST(DeferredReflectionsTests, TheBoxIsTheUnitCubeFacingOutward)
{
    const dynamic_array<Vector3f>& box = GetLightVolumeTriangles(kLightVolumeBox);
    ASSERT_EQ(36u, box.size());
    for (size_t i = 0; i < box.size(); i += 3)
    {
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_FLOAT_EQ(0.5f, std::fabs(box[i + k][axis]));
        const Vector3f normal = Cross(box[i + 1] - box[i], box[i + 2] - box[i]);
        EXPECT_GT(Dot(normal, box[i]), 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(0.5f, LightVolumeInradius(box));
}

namespace
{
dynamic_array<DeferredReflectionProbe>* s_StandInProbes = nullptr;
void StandInProbes(dynamic_array<DeferredReflectionProbe>& out, RendererReflectionProbeData::Entry& sky)
{
    sky.textureID = 77;
    for (const DeferredReflectionProbe& probe : *s_StandInProbes)
        out.push_back(probe);
}

class DeferredReflectionsDrawTest : public DeferredPathTest
{
protected:
    void SetUp() override
    {
        DeferredPathTest::SetUp();
        m_SavedLevel = GetGraphicsCaps().gles.apiLevel;
        GetGraphicsCaps().gles.apiLevel = 1;
        m_SavedHooks = GetCameraLightingHooks();
        CameraLightingHooks hooks = m_SavedHooks;
        hooks.deferredReflectionProbes = &StandInProbes;
        SetCameraLightingHooks(&hooks);
        s_StandInProbes = &m_Probes;
    }
    void TearDown() override
    {
        s_StandInProbes = nullptr;
        SetCameraLightingHooks(&m_SavedHooks);
        // Each material before the shader it was made from.
        for (Material* material : m_Materials)
        {
            Shader* shader = material->GetShader();
            DestroyObjectImmediate(material, false);
            DestroyObjectImmediate(shader, false);
        }
        GetGraphicsCaps().gles.apiLevel = m_SavedLevel;
        DeferredPathTest::TearDown();
    }
    Material& MaterialOf(int passes)
    {
        const std::string pass = "Pass { " KEMRA_TEST_PROGRAMS " } ";
        std::string text = "Shader \"Test/Reflections\" { SubShader { ";
        for (int i = 0; i < passes; ++i)
            text += pass;
        text += "} }";
        m_Materials.push_back(Material::CreateMaterial(NewTestShader(text.c_str()), 0));
        return *m_Materials.back();
    }
    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& made : m_Device.calls)
            n += made == call ? 1 : 0;
        return n;
    }

    dynamic_array<DeferredReflectionProbe> m_Probes{kMemTempAlloc};
    std::vector<Material*> m_Materials;
    CameraLightingHooks m_SavedHooks{};
    int m_SavedLevel = 0;
};
}

TEST_F(DeferredReflectionsDrawTest, TheBufferIsTheCamerasSizeInSlotFourteenAndOnePassComposesNothing)
{
    RenderTexture* target = m_Camera->GetTargetTexture();
    Material& onePass = MaterialOf(1);
    ShaderPassContext context;
    RenderTexture* reflections = RenderDeferredReflections(*m_Loop, onePass, target, false, context);
    ASSERT_NE(nullptr, reflections);
    EXPECT_STREQ("Deferred Reflections", reflections->GetName());
    EXPECT_EQ(64, reflections->GetWidth());
    EXPECT_EQ(32, reflections->GetHeight());
    EXPECT_EQ(8, reflections->GetColorFormat());
    EXPECT_EQ(reflections, RenderLoop::GetBuiltinTexture(*m_Loop, 14));
    // Cleared to transparent black, colour only.
    ASSERT_FALSE(m_Device.clears.empty());
    EXPECT_EQ(uint32_t(kGfxClearColor), m_Device.clears[0].flags);
    m_Device.calls.clear();
    RenderTexture* lighting = &MakeTexture(64, 32);
    ComposeDeferredReflections(*m_Loop, onePass, reflections, lighting, target, false, context);
    EXPECT_TRUE(m_Device.calls.empty());
    m_Device.calls.clear();
    Material& twoPasses = MaterialOf(2);
    ComposeDeferredReflections(*m_Loop, twoPasses, reflections, lighting, target, true, context);
    EXPECT_FALSE(m_Device.calls.empty());
    EXPECT_EQ(1.0f, twoPasses.GetFloat(FastPropertyName::IDFromName("_SrcBlend")));
    EXPECT_EQ(1.0f, twoPasses.GetFloat(FastPropertyName::IDFromName("_DstBlend")));
}

TEST_F(DeferredReflectionsDrawTest, ProbesBlendOverTheSkyAndTestTheStencilOfDrawnObjects)
{
    // The camera sits at the origin looking along +z: one probe far ahead
    // (marked first), one holding the near plane (seen from inside), and one
    // that holds it only with its blend distance.
    DeferredReflectionProbe ahead;
    ahead.entry.center = Vector3f(0, 0, 20);
    ahead.entry.extent = Vector3f(1, 1, 1);
    DeferredReflectionProbe around;
    around.entry.extent = Vector3f(2, 2, 2);
    // Between the limits by its bounds, but its blend distance grows the box over the near plane.
    DeferredReflectionProbe blending;
    blending.entry.center = Vector3f(0, 0, 5);
    blending.entry.extent = Vector3f(1, 1, 1);
    blending.blendDistance = 3.0f;
    m_Probes.push_back(ahead);
    m_Probes.push_back(around);
    m_Probes.push_back(blending);
    Material& material = MaterialOf(2);
    ShaderPassContext context;
    m_Device.calls.clear();
    ASSERT_NE(nullptr, RenderDeferredReflections(*m_Loop, material, m_Camera->GetTargetTexture(), false, context));
    // The sky with reference 0, the marked probe clears its mark where it
    // draws (0x90), the other tests the drawn objects' bit (0x80), then the
    // stencil is off again.
    std::vector<std::string> stencils;
    for (const std::string& call : m_Device.calls)
        if (call.rfind("SetStencilState(", 0) == 0)
            stencils.push_back(call);
    ASSERT_GE(stencils.size(), 3u);
    EXPECT_EQ("SetStencilState(0)", stencils.front());
    EXPECT_EQ("SetStencilState(0)", stencils.back());
    EXPECT_EQ(1u, Count("SetStencilState(144)"));
    EXPECT_EQ(2u, Count("SetStencilState(128)"));
    // The last probe drawn (equal importance and bounds keep their order) left its grown box and blend distance.
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("kemra_SpecCube0_BoxMax", index));
    EXPECT_EQ(Vector4f(4, 4, 9, 1), m_Device.GetBuiltinParamValues().GetVectorParam(index));
    ASSERT_TRUE(FindBuiltinVectorParam("kemra_SpecCube1_ProbePosition", index));
    EXPECT_EQ(Vector4f(0, 0, 0, 3), m_Device.GetBuiltinParamValues().GetVectorParam(index));
    EXPECT_EQ(5.0f, material.GetFloat(FastPropertyName::IDFromName("_SrcBlend")));
    EXPECT_EQ(10.0f, material.GetFloat(FastPropertyName::IDFromName("_DstBlend")));
}

TEST_F(DeferredReflectionsDrawTest, WithoutABufferOneWarningAndNothingDrawn)
{
    for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
        supported = false;
    // Without a current camera the pool cannot size a camera-relative texture.
    GetRenderManager().SetCurrentCamera(nullptr);
    Material& material = MaterialOf(2);
    ShaderPassContext context;
    LogCapture log;
    m_Device.calls.clear();
    EXPECT_EQ(nullptr, RenderDeferredReflections(*m_Loop, material, m_Camera->GetTargetTexture(), true, context));
    EXPECT_EQ(1u, log.CountContaining("Failed to create RenderTexture with format 0"));
    EXPECT_TRUE(m_Device.calls.empty());
    GetRenderManager().SetCurrentCamera(m_Camera);
}

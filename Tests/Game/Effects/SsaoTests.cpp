// Screen-space ambient occlusion and the camera's depth-and-normals texture
// it reads, on Mesa through the camera's chain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/Effects/FirstGroupEffects.h"
#include "Game/Effects/ScreenSpaceAmbientOcclusion.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Game/Effects/EffectsFixture.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace effects
{
namespace
{
using KemraEngine::Vector4;

const KemraEngine::Color kSource{51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f};

class SsaoTest : public EffectsTest
{
protected:
    SsaoEffect* Ssao(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<SsaoEffect>(camera);
        effect->aoShader = EffectShader("SSAO.shader");
        return effect;
    }
};

TEST(SsaoValues, TheFarCornerAndTheBlurOffsetsFollowTheCameraAndTheSource)
{
    const Vector4 corner = SsaoEffect::FarCorner(60.0f, 100.0f, 1.5f);
    EXPECT_NEAR(86.60f, corner.x, 0.01f);
    EXPECT_NEAR(57.74f, corner.y, 0.01f);
    EXPECT_FLOAT_EQ(100.0f, corner.z);
    EXPECT_FLOAT_EQ(0.0f, corner.w);
    const Vector4 across = SsaoEffect::BlurOffsets(2, 1000, 600, false);
    EXPECT_FLOAT_EQ(0.002f, across.x);
    EXPECT_FLOAT_EQ(0.0f, across.y);
    const Vector4 down = SsaoEffect::BlurOffsets(2, 1000, 600, true);
    EXPECT_FLOAT_EQ(0.0f, down.x);
    EXPECT_NEAR(0.003333f, down.y, 1e-6f);
}

TEST_F(SsaoTest, TheSettingsAreHeldToTheirRangesAndKept)
{
    SsaoEffect* ssao = Ssao(MakeCamera(kSource));
    const struct
    {
        int32_t downsample, expectedDownsample;
        float minDepth, expectedMinDepth;
        int32_t blur, expectedBlur;
    } rows[] = {
        {0, 1, 0.0f, 0.00001f, 9, 4},
        {9, 6, 1.0f, 0.5f, -1, 0},
        {3, 3, 0.02f, 0.02f, 2, 2},
    };
    for (const auto& row : rows)
    {
        ssao->aoDownsample = row.downsample;
        ssao->aoMinDepth = row.minDepth;
        ssao->aoBlurSteps = row.blur;
        ssao->ClampSettings();
        EXPECT_EQ(row.expectedDownsample, ssao->aoDownsample);
        EXPECT_FLOAT_EQ(row.expectedMinDepth, ssao->aoMinDepth);
        EXPECT_EQ(row.expectedBlur, ssao->aoBlurSteps);
    }
    ssao->aoRadius = 2.0f;
    ssao->aoIntensity = 0.1f;
    ssao->aoAttenuation = 5.0f;
    ssao->ClampSettings();
    EXPECT_FLOAT_EQ(1.0f, ssao->aoRadius);
    EXPECT_FLOAT_EQ(0.5f, ssao->aoIntensity);
    EXPECT_FLOAT_EQ(2.0f, ssao->aoAttenuation);
}

TEST_F(SsaoTest, EnablingAsksForDepthAndNormalsAndTheBitStaysAfterDisable)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    camera->set_depthTextureMode(KemraEngine::DepthTextureMode::Depth);
    SsaoEffect* ssao = Ssao(camera);
    EXPECT_EQ(3, int(camera->get_depthTextureMode()));
    ssao->set_enabled(false);
    EXPECT_EQ(3, int(camera->get_depthTextureMode()));
}

TEST_F(SsaoTest, ItRunsAfterTheOpaqueGeometry)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    Ssao(camera);
    const ::Camera* native = static_cast<::Camera*>(ScriptingObjectGetCachedPtr(camera));
    EXPECT_EQ(1u, native->GetRenderLoop().imageFilters.GetAfterOpaqueFilters().size());
    EXPECT_TRUE(native->GetRenderLoop().imageFilters.GetAfterEverythingFilters().empty());
}

// A flat far plane facing the camera occludes nothing: every pass, blurred
// or not and at every quality, leaves the picture as it was.
TEST_F(SsaoTest, AFlatPictureComesThroughUnchanged)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    camera->set_orthographic(false);
    SsaoEffect* ssao = Ssao(camera);
    const struct
    {
        int32_t quality, blur, downsample;
    } rows[] = {{1, 2, 2}, {0, 0, 1}, {2, 4, 6}};
    for (const auto& row : rows)
    {
        ssao->sampleQuality = row.quality;
        ssao->aoBlurSteps = row.blur;
        ssao->aoDownsample = row.downsample;
        for (const ColorRGBA32& p : Frame())
        {
            ASSERT_NEAR(51, p.r, 1) << row.quality << " " << row.blur;
            ASSERT_NEAR(153, p.b, 1) << row.quality << " " << row.blur;
        }
        EXPECT_TRUE(ssao->aoSupported);
        EXPECT_EQ(0u, TemporariesInUse());
    }
}

TEST_F(SsaoTest, AShaderWithoutFivePassesOrADeviceWithoutDepthSwitchesItOff)
{
    SsaoEffect* fourPasses = AddEffect<SsaoEffect>(MakeCamera(kSource, 8, 16));
    fourPasses->aoShader = EffectShader("SepiaTone.shader");
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadDepth = caps.supportsRenderTextureFormat[1];
    caps.supportsRenderTextureFormat[1] = false;
    SsaoEffect* noDepth = Ssao(MakeCamera(kSource, 8, 16));
    RunFrames(1);
    caps.supportsRenderTextureFormat[1] = hadDepth;
    EXPECT_FALSE(fourPasses->get_enabled());
    EXPECT_FALSE(fourPasses->aoSupported);
    EXPECT_FALSE(noDepth->get_enabled());
    EXPECT_FALSE(noDepth->aoSupported);
}

TEST_F(SsaoTest, SmallImagesStillReachTheScreen)
{
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {3, 2}};
    for (const auto& size : sizes)
    {
        KemraEngine::Camera* camera = MakeCamera(kSource, size.width, size.height);
        camera->set_orthographic(false);
        Ssao(camera)->aoDownsample = 6;
        for (const ColorRGBA32& p : Frame(size.width, size.height))
            EXPECT_NEAR(102, p.g, 1) << size.width << "x" << size.height;
        EXPECT_EQ(0u, TemporariesInUse());
        KemraEngine::Object::DestroyImmediateNow(camera->get_gameObject());
    }
}

// The camera draws its depth-and-normals texture when asked and sets it as
// "_CameraDepthNormalsTexture"; where nothing was drawn it holds the far
// plane facing the camera, (0.5, 0.5) and depth 1.
TEST_F(SsaoTest, TheCameraDrawsItsDepthAndNormalsTexture)
{
    const std::string show = R"(Shader "Hidden/Test/ShowDepthNormals" {
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
void main () { uv = in_TEXCOORD0.xy; gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _CameraDepthNormalsTexture;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main () { SV_Target0 = texture(_CameraDepthNormalsTexture, uv); }
#endif
"
                }
            }
            Program "fp" { SubProgram "gles3 " { } }
        }
    }
}
)";
    std::string error;
    ::Shader* shader = shadertests::NewPackedShader(show, error);
    ASSERT_NE(nullptr, shader) << error;
    Own(*shader);
    shader->ParseIfNeeded();
    KemraEngine::Camera* camera = MakeCamera(kSource);
    camera->set_depthTextureMode(KemraEngine::DepthTextureMode::DepthNormals);
    AddEffect<SepiaToneEffect>(camera)->effectShader =
        static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader));
    for (const ColorRGBA32& p : Frame())
    {
        ASSERT_NEAR(128, p.r, 1);
        ASSERT_NEAR(128, p.g, 1);
        ASSERT_EQ(255, p.b);
    }
    EXPECT_EQ(0u, TemporariesInUse()) << "released after the camera's render";
}
}
}

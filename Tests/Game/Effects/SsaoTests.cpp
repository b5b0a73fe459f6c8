// Screen-space ambient occlusion and the camera's depth-and-normals texture
// it reads, on Mesa through the camera's chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Game/Effects/FirstGroupEffects.h"
#include "Game/Effects/ScreenSpaceAmbientOcclusion.h"
#include "ScriptAPI/core/Transform.h"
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

// The bytes 51, 102 and 153 differ in each channel, so a swapped or lost channel would show in the
// checks.
const KemraEngine::Color kSource{51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f};

class SsaoTest : public EffectsTest
{
protected:
    // Adding the component already enables it, so the camera's depth mode and filter lists can be
    // checked without a frame. The shader is set afterwards, in time for the start in the first
    // frame.
    SsaoEffect* Ssao(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<SsaoEffect>(camera);
        effect->aoShader = EffectShader("SSAO.shader");
        return effect;
    }
};

TEST(SsaoValues, TheFarCornerAndTheBlurOffsetsFollowTheCameraAndTheSource)
{
    // The height is half the view angle's tangent times the far distance, 100 x tan(30 degrees) =
    // 57.74, and the width is that times the aspect, 57.74 x 1.5 = 86.60.
    const Vector4 corner = SsaoEffect::FarCorner(60.0f, 100.0f, 1.5f);
    EXPECT_NEAR(86.60f, corner.x, 0.01f);
    EXPECT_NEAR(57.74f, corner.y, 0.01f);
    EXPECT_FLOAT_EQ(100.0f, corner.z);
    EXPECT_FLOAT_EQ(0.0f, corner.w);
    // The offset is the spread in texels over the size along the blur's direction, 2 / 1000 =
    // 0.002 across and 2 / 600 = 0.00333 down. The other axis stays 0, so each pass blurs in one
    // direction.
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
    // The first two rows lie outside the ranges at one end or the other: 1 to 6 for the
    // downsampling, 0.00001 to 0.5 for the minimum depth and 0 to 4 for the blur steps. The third
    // lies inside and must come back unchanged.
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
        // The limits are written back into the fields, so a value outside its range does not
        // survive the call.
        ssao->ClampSettings();
        EXPECT_EQ(row.expectedDownsample, ssao->aoDownsample);
        EXPECT_FLOAT_EQ(row.expectedMinDepth, ssao->aoMinDepth);
        EXPECT_EQ(row.expectedBlur, ssao->aoBlurSteps);
    }
    // One end of each remaining range is tried: radius and attenuation are cut down to 1 and 2,
    // and intensity is raised to 0.5.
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
    // A mode is set first to show that the effect adds its bit and does not replace what was asked
    // for before: 3 holds both the depth bit and the depth-and-normals bit.
    camera->set_depthTextureMode(KemraEngine::DepthTextureMode::Depth);
    SsaoEffect* ssao = Ssao(camera);
    // No frame has run, so the request is made when the component is enabled and not at its first
    // draw.
    EXPECT_EQ(3, int(camera->get_depthTextureMode()));
    ssao->set_enabled(false);
    EXPECT_EQ(3, int(camera->get_depthTextureMode()));
}

TEST_F(SsaoTest, ItRunsAfterTheOpaqueGeometry)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    Ssao(camera);
    // The filter lists belong to the native camera's render loop, so the test goes through the
    // script object's native pointer. The effect is registered there on enabling, without a frame.
    const ::Camera* native = static_cast<::Camera*>(ScriptingObjectGetCachedPtr(camera));
    EXPECT_EQ(1u, native->GetRenderLoop().imageFilters.GetAfterOpaqueFilters().size());
    EXPECT_TRUE(native->GetRenderLoop().imageFilters.GetAfterEverythingFilters().empty());
}

// A flat far plane facing the camera occludes nothing: every pass, blurred
// or not and at every quality, leaves the picture as it was.
TEST_F(SsaoTest, AFlatPictureComesThroughUnchanged)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    // The effect rebuilds view positions from the field of view and far plane, as FarCorner does,
    // which needs a perspective camera.
    camera->set_orthographic(false);
    SsaoEffect* ssao = Ssao(camera);
    // The rows cover all three qualities, a run without blur, and the largest blur and
    // downsampling that the settings allow.
    const struct
    {
        int32_t quality, blur, downsample;
    } rows[] = {{1, 2, 2}, {0, 0, 1}, {2, 4, 6}};
    for (const auto& row : rows)
    {
        // The settings change on a component that has already started, so each frame has to pick
        // up the current values.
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
    // Stands in as a shader that loads and runs in its own effect but does not have the passes
    // this effect draws with.
    fourPasses->aoShader = EffectShader("SepiaTone.shader");
    GraphicsCaps& caps = GetGraphicsCaps();
    // Kept so that it can be put back straight after the single frame; later tests share the same
    // capabilities.
    const bool hadDepth = caps.supportsRenderTextureFormat[1];
    caps.supportsRenderTextureFormat[1] = false;
    SsaoEffect* noDepth = Ssao(MakeCamera(kSource, 8, 16));
    RunFrames(1);
    caps.supportsRenderTextureFormat[1] = hadDepth;
    EXPECT_FALSE(fourPasses->get_enabled());
    // The support flag goes down together with the component, in contrast to the working case
    // above, where it is true after each frame.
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
        // The largest downsampling is the hard case: 1 / 6 and 3 / 6 are both 0 in whole pixels,
        // so the occlusion texture has to be held to at least one pixel.
        Ssao(camera)->aoDownsample = 6;
        for (const ColorRGBA32& p : Frame(size.width, size.height))
            EXPECT_NEAR(102, p.g, 1) << size.width << "x" << size.height;
        EXPECT_EQ(0u, TemporariesInUse());
        // Takes this size's camera away before the next one is made, so that one camera draws in
        // each pass of the loop.
        KemraEngine::Object::DestroyImmediateNow(camera->get_gameObject());
    }
}

// A pass that shows the camera's depth-and-normals texture as it is.
const char* const kShowDepthNormals = R"(Shader "Hidden/Test/ShowDepthNormals" {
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

// Adds a shader built from text and simple lit-free geometry to the occlusion fixture, so that the
// depth texture has something in it besides the far plane.
class DepthNormalsTest : public SsaoTest
{
protected:
    // Builds a shader from source text and returns its script object, or null with the error
    // reported. The null check is written out because a fatal gtest assertion cannot be used in a
    // function that returns a value.
    KemraEngine::Shader* Packed(const char* text)
    {
        std::string error;
        ::Shader* shader = shadertests::NewPackedShader(text, error);
        EXPECT_NE(nullptr, shader) << error;
        if (shader == nullptr)
            return nullptr;
        Own(*shader);
        // Parsed here so that the shader is ready before its script object is handed to a
        // material.
        shader->ParseIfNeeded();
        return static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader));
    }
    // A square facing the camera, `size` units wide, `distance` in front of
    // it, drawn with the unlit colour shader (an opaque render type).
    void MakeSquare(float size, float distance, KemraEngine::Color colour)
    {
        KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Square"));
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(object)));
        // The two class look-ups are kept in statics, so they are done once however many squares
        // are made.
        static covane::Class* vector3 = covane::ClassFromFullName("KemraEngine.Vector3");
        static covane::Class* int32 = covane::ClassFromFullName("System.Int32");
        covane::Array* vertices = covane::ArrayNew(vector3, 4);
        covane::Array* normals = covane::ArrayNew(vector3, 4);
        covane::Array* triangles = covane::ArrayNew(int32, 6);
        const float h = size / 2.0f;
        // The corners run from bottom left through top left and top right to bottom right, which
        // is clockwise for a camera looking along +z. The square is centred on its object, so the
        // position alone sets its distance.
        const KemraEngine::Vector3 corners[4] = {{-h, -h, 0.0f}, {-h, h, 0.0f}, {h, h, 0.0f}, {h, -h, 0.0f}};
        for (int i = 0; i < 4; ++i)
        {
            reinterpret_cast<KemraEngine::Vector3*>(covane::ArrayElements(vertices))[i] = corners[i];
            // The normal points along -z, back toward the camera. This is what makes the stored
            // view normal come out as (0.5, 0.5).
            reinterpret_cast<KemraEngine::Vector3*>(covane::ArrayElements(normals))[i] = KemraEngine::Vector3(0, 0, -1);
        }
        // Two triangles share the diagonal from corner 0 to corner 2 and keep the same winding, so
        // both face the camera.
        const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
        std::copy_n(indices, 6, reinterpret_cast<int32_t*>(covane::ArrayElements(triangles)));
        KemraEngine::Mesh* mesh = KemraEngine::Mesh::New();
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(mesh)));
        // The vertices go in before the triangles, whose indices refer to them.
        mesh->set_vertices(vertices);
        mesh->set_normals(normals);
        mesh->set_triangles(triangles);
        object->AddComponent<KemraEngine::MeshFilter>()->set_mesh(mesh);
        KemraEngine::Material* material = KemraEngine::Material::New(m_Unlit);
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(material)));
        material->set_color(colour);
        object->AddComponent<KemraEngine::MeshRenderer>()->set_sharedMaterial(material);
        static_cast<KemraEngine::Transform*>(object->get_transform())
            ->set_position(KemraEngine::Vector3(0.0f, 0.0f, distance));
    }
    // The base fixture is set up first, since loading the shader depends on it. MakeSquare needs
    // m_Unlit and so can be called only after this.
    void SetUp() override
    {
        SsaoTest::SetUp();
        m_Unlit = EffectShader("../Unlit-Color.shader");
    }
    KemraEngine::Shader* m_Unlit = nullptr;
};

// The camera draws its depth-and-normals texture when asked and sets it as
// "_CameraDepthNormalsTexture": where nothing was drawn it holds the far
// plane facing the camera, (0.5, 0.5) and depth 1; a square 10 units ahead
// (far plane 100) facing it holds (0.5, 0.5) and depth 0.1 in two bytes.
TEST_F(DepthNormalsTest, TheCameraDrawsItsDepthAndNormalsTexture)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    camera->set_orthographic(false);
    camera->set_farClipPlane(100.0f);
    camera->set_depthTextureMode(KemraEngine::DepthTextureMode::DepthNormals);
    // The sepia component is used merely as a carrier: it blits with whatever shader it is given,
    // so the depth texture itself ends up on the screen.
    AddEffect<SepiaToneEffect>(camera)->effectShader = Packed(kShowDepthNormals);
    MakeSquare(2.0f, 10.0f, KemraEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    const std::vector<ColorRGBA32> pixels = Frame();
    const ColorRGBA32 corner = pixels[0];
    // 0.5 is 127.5 in bytes, so either neighbour is accepted. Blue at 255 is the high part of
    // depth 1, the far plane.
    EXPECT_NEAR(128, corner.r, 1);
    EXPECT_NEAR(128, corner.g, 1);
    EXPECT_EQ(255, corner.b);
    // Rows are stored one after another, so the index is row x width + column; the middle of the
    // view lies on the square.
    const ColorRGBA32 centre = pixels[size_t(kScreen / 2) * kScreen + kScreen / 2];
    EXPECT_NEAR(128, centre.r, 1);
    EXPECT_NEAR(128, centre.g, 1);
    const double depth = 0.1;
    // Depth 0.1 is 25.5 steps of 1 / 255. The whole steps go to blue as byte 25, and the remaining
    // 0.5 goes to alpha as about 127.5.
    EXPECT_NEAR(Byte(depth - std::fmod(depth * 255.0, 1.0) / 255.0), centre.b, 1);
    // Alpha carries the fraction of a blue step, so one unit of it is a depth change of just 1 /
    // 65025; the tolerance is wider for that reason.
    EXPECT_NEAR(Byte(std::fmod(depth * 255.0, 1.0)), centre.a, 2);
    EXPECT_EQ(0u, TemporariesInUse()) << "released after the camera's render";
}
// A square half a unit in front of a wall occludes the wall around its
// edges: the ring just outside it darkens, the wall far from it keeps the
// picture, and the square's own face (nothing in front) keeps it too.
TEST_F(DepthNormalsTest, AmbientOcclusionDarkensTheBackgroundAroundANearerSquare)
{
    KemraEngine::Camera* camera = MakeCamera(KemraEngine::Color{0.8f, 0.8f, 0.8f, 1.0f});
    camera->set_orthographic(false);
    camera->set_farClipPlane(20.0f);
    SsaoEffect* ssao = Ssao(camera);
    // The radius of 1 is larger than the gap of 0.5 between square and wall, so samples taken
    // around a wall point near the edge can reach behind the square.
    ssao->aoRadius = 1.0f;
    ssao->aoIntensity = 4.0f;
    // Without blur and at full size the darkening stays on the pixels where it was computed, which
    // the sharp limits below depend on.
    ssao->aoBlurSteps = 0;
    ssao->aoDownsample = 1;
    ssao->sampleQuality = 2;
    // Square, wall and background have the same grey, byte 204, so any difference in the picture
    // comes from occlusion and not from the surfaces.
    MakeSquare(4.0f, 10.0f, KemraEngine::Color{0.8f, 0.8f, 0.8f, 1.0f});
    MakeSquare(40.0f, 10.5f, KemraEngine::Color{0.8f, 0.8f, 0.8f, 1.0f});
    const std::vector<ColorRGBA32> pixels = Frame();
    const auto at = [&](int x, int y) { return int(pixels[size_t(y) * kScreen + x].r); };
    // The square covers the middle third of the view (pixels 5 to 10): the
    // darkened pixels are the wall's ring around it, none lie far from it.
    EXPECT_NEAR(204, at(8, 8), 2) << "the square's face";
    int ring = 0;
    for (int y = 0; y < kScreen; ++y)
    {
        for (int x = 0; x < kScreen; ++x)
        {
            // Two pixels of margin are allowed on each side of the square's 5 to 10, which gives 3
            // to 12.
            const bool near = x >= 3 && x <= 12 && y >= 3 && y <= 12;
            // 190 is 14 below the plain 204, well outside the tolerance of 2, so rounding alone
            // cannot count a pixel as darkened.
            if (at(x, y) < 190)
            {
                EXPECT_TRUE(near) << x << "," << y;
                ++ring;
            }
            if (!near)
            {
                EXPECT_NEAR(204, at(x, y), 2) << x << "," << y;
            }
        }
    }
    // The pixels directly around a 6 x 6 square number 8 x 8 - 36 = 28. More than half of them
    // must darken, which leaves room for uneven sampling along the edges.
    EXPECT_GE(ring, 16) << "the ring around the square";
    EXPECT_EQ(0u, TemporariesInUse());
}
}
}

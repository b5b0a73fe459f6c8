// A program of its own: the player-data builder writes a level 0 whose
// render settings have exp2 fog of (0.8, 0.4, 0.2, 1) and a flat ambient sky
// of (0.2, 0.6, 1.0), in gamma space; the engine starts through the shell's
// entries on the OpenGL ES device over Mesa and loads it. Once the scene is
// active its settings are on the device: a full-screen triangle whose shader
// writes the fog colour on the left half and the ambient sky on the right
// reads back the description's colours, computed here.
#include <gtest/gtest.h>

#include <lz4.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"

namespace
{
// Both arrays repeat the colours in the JSON of SceneDescription, so a change to one needs the
// same change in the other. The checks read the first three channels and leave alpha out.
const float kFog[4] = {0.8f, 0.4f, 0.2f, 1.0f};
const float kSky[4] = {0.2f, 0.6f, 1.0f, 1.0f};

// Fog mode 3 is the value for which the test expects the FOG_EXP2 keyword, and the density 0.05 is
// compared exactly after loading.
std::string SceneDescription()
{
    return R"({"gameObjects": [{"name": "Root"}], "levelManagers": [{"class": "RenderSettings",
        "m_Fog": true, "m_FogColor": [0.8, 0.4, 0.2, 1], "m_FogMode": 3, "m_FogDensity": 0.05,
        "m_AmbientMode": 3, "m_AmbientSkyColor": [0.2, 0.6, 1.0, 1]}, {"class": "LightmapSettings"}]})";
}

// The left half of the surface shows the fog colour, the right half the
// ambient sky colour, both as the device holds them.
std::string SplitShader(int halfWidth)
{
    // GLSL ES 3.00 has no implicit conversion from int to float, so the number needs its ".0"
    // before it can be compared with gl_FragCoord.x. A halfWidth of 320 becomes "320.0": pixel
    // centres lie at .5, so column 319 (319.5) takes the fog colour and column 320 (320.5) the
    // sky.
    const std::string half = std::to_string(halfWidth) + ".0";
    return "Shader \"Tests/FogAndAmbient\" {\n"
           "    SubShader {\n"
           "        Pass {\n"
           "            Cull Off ZWrite Off ZTest Always\n"
           "            Program \"vp\" {\n"
           "                SubProgram \"gles3 \" {\n"
           "\"#ifdef VERTEX\n"
           "#version 300 es\n"
           "in highp vec4 in_POSITION0;\n"
           "void main ()\n{\n    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);\n}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "#version 300 es\n"
           "uniform highp vec4 kemra_FogColor;\n"
           "uniform highp vec4 kemra_AmbientSky;\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main ()\n{\n    SV_Target0 = gl_FragCoord.x < " + half + " ? kemra_FogColor : kemra_AmbientSky;\n}\n"
           "#endif\n"
           "\"\n"
           "                }\n"
           "            }\n"
           "            Program \"fp\" {\n"
           "                SubProgram \"gles3 \" { }\n"
           "            }\n"
           "        }\n"
           "    }\n"
           "    Fallback Off\n"
           "}\n";
}

// Takes the same route as packed player data: the source is packed into a script and a compressed
// sub-program blob, the blob is unpacked again, and both are given to a fresh shader object. The
// caller owns the shader and must pass it to DeleteObject.
Shader* LoadShader(const std::string& source)
{
    PackedShader packed;
    std::string error;
    EXPECT_TRUE(PackShaderSource(source, packed, error)) << error;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    // An LZ4 block does not record its unpacked size, so the buffer takes its size from what the
    // packer reported.
    blob.resize_uninitialized(packed.decompressedSize);
    LZ4_decompress_safe(reinterpret_cast<const char*>(packed.subProgramBlob.data()), reinterpret_cast<char*>(blob.data()),
        int(packed.subProgramBlob.size()), int(blob.size()));
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetSubProgramBlob(blob);
    shader->SetScript(EngineString(packed.script.c_str(), packed.script.size()));
    return shader;
}

RenderTargetSetup BackBufferSetup(GfxDevice& device)
{
    RenderTargetSetup setup = {};
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    // The empty initialiser would leave 0 here, so -1 has to be set explicitly.
    setup.cubemapFace = -1;
    return setup;
}

// Rounds to the nearest byte instead of truncating: 0.8 gives 204, 0.4 gives 102, 0.2 gives 51 and
// 0.6 gives 153.
int Byte(float value)
{
    return int(std::lround(value * 255.0f));
}
}

TEST(RenderSettingsCheck, TheActiveSceneShowsItsFogAndAmbientColoursOnTheDevice)
{
    TemporaryFolder data;
    const std::string scene = data.Path() + "/scene.json";
    // The stream is a temporary that closes at the end of this statement, so the scene is
    // completely on disk before the builder reads it.
    std::ofstream(scene) << SceneDescription();
    BuildPlayerDataFixture(data.Path(), "--graphics-apis 11 --scene '" + scene + "'");
    const char* argv[] = {"test_player_render_settings"};
    KemraSetupCommandLine(1, argv);
    KemraInitEngineNoGraphics(data.Path().c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();

    RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(nullptr, settings);
    ASSERT_NE(nullptr, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(0.05f, settings->GetFogDensity());
    EXPECT_TRUE(GetShaderPassContext().keywords.IsEnabled(ShaderKeyword::Create("FOG_EXP2")));
    settings->SetupAmbient();

    GfxDevice& device = GetGfxDevice();
    const int width = device.GetBackBufferColorSurface()->width;
    const int height = device.GetBackBufferColorSurface()->height;
    // Half the surface width is written into the shader text, so the shader has to be made after
    // the device exists and its back buffer size is known.
    Shader* shader = LoadShader(SplitShader(width / 2));
    Tesslar::IntShader* runtime = shader->GetParsedShader();
    ASSERT_NE(nullptr, runtime);
    ShaderPropertySheet* sheet = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);

    device.BeginFrame();
    device.SetRenderTargets(BackBufferSetup(device));
    device.SetViewport(RectInt(0, 0, width, height));
    Tesslar::Pass& pass = *runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(0);
    // The pass has to be applied before the immediate draw, because ImmediateBegin needs the
    // channels it returns.
    const ChannelAssigns* channels = pass.ApplyPass(0, sheet, GetShaderPassContext(), shader);
    ASSERT_NE(nullptr, channels);
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    // One oversized triangle covers the surface: its long edge runs along x + y = 2 and touches
    // the clip-space corner (1, 1), so the whole square from -1 to 1 lies inside.
    device.ImmediateVertex(-1.0f, -1.0f, 0.0f);
    device.ImmediateVertex(3.0f, -1.0f, 0.0f);
    device.ImmediateVertex(-1.0f, 3.0f, 0.0f);
    device.ImmediateEnd();
    std::vector<ColorRGBA32> pixels(size_t(width) * height);
    ASSERT_TRUE(device.ReadPixels(0, 0, width, height, pixels.data()));
    device.EndFrame();

    // The samples lie in the middle row at a quarter and three quarters of the width, far from the
    // seam. For 640 x 480 they are 240 * 640 + 160 = 153760 and 240 * 640 + 480 = 154080. The
    // shader depends on x alone, so the row order of the read-back does not matter.
    const ColorRGBA32 left = pixels[size_t(height / 2) * width + width / 4];
    const ColorRGBA32 right = pixels[size_t(height / 2) * width + 3 * width / 4];
    // One step of tolerance allows for rounding in an 8-bit target. The left pixel should be near
    // (204, 102, 51) and the right near (51, 153, 255), so swapped halves would fail.
    EXPECT_NEAR(Byte(kFog[0]), left.r, 1);
    EXPECT_NEAR(Byte(kFog[1]), left.g, 1);
    EXPECT_NEAR(Byte(kFog[2]), left.b, 1);
    EXPECT_NEAR(Byte(kSky[0]), right.r, 1);
    EXPECT_NEAR(Byte(kSky[1]), right.g, 1);
    EXPECT_NEAR(Byte(kSky[2]), right.b, 1);

    // The sheet and the shader are engine objects, so they go before the engine is cleaned up.
    sheet->Release();
    DeleteObject(shader);
    KemraCleanupEngine();
}

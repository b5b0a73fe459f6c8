// Shaders packed by the player-data builder's packer draw through the OpenGL
// ES device into an 8 x 8 pbuffer on Mesa; each draw is read back and compared
// with what the rule gives, computed here. The program is built once per API
// level (KEMRA_DRAW_LEVEL 1 or 2).
#include <gtest/gtest.h>

#include <lz4.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ShaderRuntimeStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"
#include "artifacts/generated/common/runtime/KemraEngineGLBindings.h"

#ifndef KEMRA_DRAW_LEVEL
// A build that sets no level gets level 2. The value picks the renderer, the image name suffix and
// the test class.
#define KEMRA_DRAW_LEVEL 2
#endif

using namespace shadertests;

namespace
{
// The initialiser runs before main, as googletest wants environments registered before
// RUN_ALL_TESTS. Googletest then owns the object and deletes it.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeStartup());

// The side of the target in pixels. The bounds in ExpectTriangle (7 and 36) and in
// ExpectInsetSquare (2 and 6) are worked out for 8 and must change with it.
constexpr int kSize = 8;
constexpr bool kLevel2 = KEMRA_DRAW_LEVEL == 2;

// One pass writing "_Color", blended as `blend` says, in both GLSL dialects.
std::string SolidShader(const char* name, const char* blend, const char* brokenFragment = nullptr)
{
    // A broken fragment replaces the body in both dialects, so the shader fails whichever level
    // the program is built for.
    const std::string fragment3 = brokenFragment != nullptr ? brokenFragment
                                                            : "uniform lowp vec4 _Color;\n"
                                                              "layout(location = 0) out lowp vec4 SV_Target0;\n"
                                                              "void main ()\n{\n    SV_Target0 = _Color;\n}\n";
    const std::string fragment2 = brokenFragment != nullptr ? brokenFragment
                                                            : "uniform lowp vec4 _Color;\n"
                                                              "void main ()\n{\n    gl_FragData[0] = _Color;\n}\n";
    // Each platform's "vp" text carries both stages, split by VERTEX and FRAGMENT, and the "fp"
    // entries stay empty. `blend` is pasted in as a line of pass state, so an empty string just
    // leaves a blank line.
    return std::string("Shader \"") + name + "\" {\n"
        "    Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
        "    SubShader {\n"
        "        Pass {\n"
        "            Cull Off\n" + blend + "\n"
        "            Program \"vp\" {\n"
        "                SubProgram \"gles \" {\n"
        "\"#ifdef VERTEX\n"
        "attribute vec4 _glesVertex;\n"
        "uniform highp mat4 glstate_matrix_mvp;\n"
        "void main ()\n{\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n" + fragment2 + "#endif\n"
        "\"\n"
        "                }\n"
        "                SubProgram \"gles3 \" {\n"
        "\"#ifdef VERTEX\n"
        "#version 300 es\n"
        "in highp vec4 in_POSITION0;\n"
        "uniform highp mat4 glstate_matrix_mvp;\n"
        "void main ()\n{\n    gl_Position = glstate_matrix_mvp * in_POSITION0;\n}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#version 300 es\n" + fragment3 + "#endif\n"
        "\"\n"
        "                }\n"
        "            }\n"
        "            Program \"fp\" {\n"
        "                SubProgram \"gles \" { }\n"
        "                SubProgram \"gles3 \" { }\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "    Fallback Off\n"
        "}\n";
}

// For a person to look at: the read-back pixels, top row first.
void WritePNG(const std::string& name, const std::vector<ColorRGBA32>& pixels)
{
    // The image lands beside the test executable, whatever the working directory is.
    const std::string path = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/" + name + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    // The image is only for viewing, so a file that cannot be opened fails no test.
    if (file == nullptr)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, which skips the writing
    // and still reaches the two cleanup calls below.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The pixels start with the bottom row and a PNG starts with the top one, so row 7 is
        // written first and row 0 last.
        for (int row = kSize - 1; row >= 0; --row)
            png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels[size_t(row) * kSize]));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

int Unit(float value)
{
    return int(std::lround(value * 255.0f));
}

class HeadlessDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Console.clear();
        SetConsolePrintHook(&CaptureConsole);
        // The graphics assets' device seams: the dynamic geometry buffer immediate mode draws through.
        Texture::InitializeClass();
        HeadlessGLESHooks::Install(kSize, kSize);
        // This number and the renderer passed to CreateGfxDeviceGLES both follow kLevel2 and have
        // to agree.
        SetSelectedRenderingAPI(kLevel2 ? 3 : 2);
        CreateTextureMap();
        m_Device = static_cast<GfxDeviceGLES*>(
            CreateGfxDeviceGLES(kLevel2 ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLES20));
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        // Load compiles the shader's programs on the current device, so SetGfxDevice has to come
        // before it.
        s_ErrorShader = &Load(ReadDataShaderSource("Internal-ErrorShader.shader"));
        SetShaderAssetHooks(&kBuiltins);
        ASSERT_EQ(s_ErrorShader, Shader::GetDefault());
        m_Sheet = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    }

    // Undoes SetUp from the top of the stack down. The shaders are deleted while the device their
    // programs were made on is still current, and the device is deleted before the hooks beneath
    // it are released.
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        m_Sheet->Release();
        // The asset hooks go before the shaders, so no lookup can hand out a shader that is
        // already deleted.
        SetShaderAssetHooks(nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        Shader::CleanupDefaultShader();
        // Only the pointers are cleared here: both shaders came from Load, so the loop above has
        // deleted them.
        s_ErrorShader = nullptr;
        s_ClearShader = nullptr;
        SetGfxDevice(nullptr);
        KEMRA_DELETE(m_Device, kMemGfxDevice);
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        DestroyTextureMap();
        Texture::CleanupClass();
    }

    // A shader asset as the player reads it: the packed text and the decompressed blob.
    Shader& Load(const std::string& source)
    {
        PackedShader packed;
        std::string error;
        // An EXPECT, because googletest's ASSERT macros return without a value and so cannot be
        // used in a function that returns a reference.
        EXPECT_TRUE(PackShaderSource(source, packed, error)) << error;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        // The decompressor writes straight into this memory and is given blob.size() as its limit,
        // so the size must be set first. The contents need no initial value, as they are
        // overwritten.
        blob.resize_uninitialized(packed.decompressedSize);
        LZ4_decompress_safe(reinterpret_cast<const char*>(packed.subProgramBlob.data()),
            reinterpret_cast<char*>(blob.data()), int(packed.subProgramBlob.size()), int(blob.size()));
        Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
        // From here the fixture owns the shader, and the returned reference is good until
        // TearDown.
        m_Shaders.push_back(shader);
        shader->SetSubProgramBlob(blob);
        shader->SetScript(EngineString(packed.script.c_str(), packed.script.size()));
        return *shader;
    }

    // Makes pass 0 of the active subshader current and returns the vertex channels the next draw
    // needs. The sheet is shared by all calls, so each call replaces the colour of the one before.
    // The result is null, with a failure recorded, when not even the default shader is parsed.
    const ChannelAssigns* Apply(Shader& shader, const Vector4f& color)
    {
        m_Sheet->SetVector(FastPropertyName::IDFromName("_Color"), color);
        // A shader that cannot be built draws with the default (error) shader.
        Tesslar::IntShader* runtime = shader.GetParsedShader();
        if (runtime == nullptr)
            runtime = Shader::GetDefaultParsedShader();
        EXPECT_NE(nullptr, runtime);
        if (runtime == nullptr)
            return nullptr;
        Tesslar::Pass& pass = *runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(0);
        return pass.ApplyPass(0, m_Sheet, GetShaderPassContext(), &shader);
    }

    // With no matrices set, these corners are clip coordinates, and the long edge is the line x +
    // y = 0.1. The centre of pixel (i, j) has x + y = (i + j + 1) / 4 - 2, which is 0 for i + j =
    // 7 and 0.25 for i + j = 8. No centre lies on an edge, so coverage does not hang on how ties
    // are broken.
    void DrawTriangle(const ChannelAssigns* channels)
    {
        m_Device->ImmediateBegin(kPrimitiveTriangles, channels);
        m_Device->ImmediateVertex(-0.9f, -0.9f, 0.0f);
        m_Device->ImmediateVertex(1.0f, -0.9f, 0.0f);
        m_Device->ImmediateVertex(-0.9f, 1.0f, 0.0f);
        m_Device->ImmediateEnd();
    }

    std::vector<ColorRGBA32> ReadBack(const std::string& name)
    {
        std::vector<ColorRGBA32> pixels(kSize * kSize);
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        // The suffix keeps the programs of the two levels from overwriting each other's images.
        WritePNG(name + (kLevel2 ? "_level2" : "_level1"), pixels);
        return pixels;
    }

    // Inside the triangle (i + j <= 7, origin bottom left) `inside`, elsewhere the clear on load.
    static void ExpectTriangle(const std::vector<ColorRGBA32>& pixels, const ColorRGBA32& inside, int tolerance)
    {
        // Counts the pixels the rule puts inside, not the ones drawn: 8 + 7 + ... + 1 = 36. It
        // guards the expected shape itself.
        int covered = 0;
        for (int j = 0; j < kSize; ++j)
        {
            for (int i = 0; i < kSize; ++i)
            {
                const ColorRGBA32& p = pixels[size_t(j) * kSize + i];
                const bool in = i + j <= 7;
                covered += in ? 1 : 0;
                const ColorRGBA32 want = in ? inside : ColorRGBA32(0, 0, 0, 255);
                EXPECT_NEAR(want.r, p.r, tolerance) << i << "," << j;
                EXPECT_NEAR(want.g, p.g, tolerance) << i << "," << j;
                EXPECT_NEAR(want.b, p.b, tolerance) << i << "," << j;
                EXPECT_NEAR(want.a, p.a, tolerance) << i << "," << j;
            }
        }
        EXPECT_EQ(36, covered);
    }

    GfxDeviceGLES* m_Device = nullptr;
    ShaderPropertySheet* m_Sheet = nullptr;
    // Owns each shader made by Load, the error and clear shaders included.
    std::vector<Shader*> m_Shaders;
};

// Each level's program names its tests by its level.
#if KEMRA_DRAW_LEVEL == 2
class HeadlessDrawLevel2 : public HeadlessDrawTest
{
};
#define DRAW_TEST(name) TEST_F(HeadlessDrawLevel2, name)
#else
// Any level other than 2 ends up here, in step with kLevel2 being false.
class HeadlessDrawLevel1 : public HeadlessDrawTest
{
};
#define DRAW_TEST(name) TEST_F(HeadlessDrawLevel1, name)
#endif

// Multiples of 0.2 fall on whole bytes (51, 102, 153), which is why the solid tests can ask for a
// tolerance of 0.
const Vector4f kSolid(0.2f, 0.4f, 0.6f, 1.0f);
const ColorRGBA32 kSolidBytes(uint8_t(Unit(0.2f)), uint8_t(Unit(0.4f)), uint8_t(Unit(0.6f)), 255);

DRAW_TEST(ASolidTriangleThroughImmediateModeCoversItsPixelsExactly)
{
    Shader& solid = Load(SolidShader("Test/Solid", ""));
    ASSERT_TRUE(solid.IsSupported());
    m_Device->BeginFrame();
    const ChannelAssigns* channels = Apply(solid, kSolid);
    ASSERT_NE(nullptr, channels);
    DrawTriangle(channels);
    ExpectTriangle(ReadBack("solid"), kSolidBytes, 0);
    // The expected bytes come from Unit, so this ties one of them to a number worked out by hand.
    EXPECT_EQ(ColorRGBA32(51, 102, 153, 255).b, kSolidBytes.b);
}

DRAW_TEST(TheSameTriangleThroughAVertexBufferCountsOneDraw)
{
    Shader& solid = Load(SolidShader("Test/Solid", ""));
    m_Device->BeginFrame();
    const ChannelAssigns* channels = Apply(solid, kSolid);
    ASSERT_NE(nullptr, channels);
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    // The same corners as DrawTriangle, so ExpectTriangle's coverage rule holds here too.
    const float positions[3][3] = {{-0.9f, -0.9f, 0.0f}, {1.0f, -0.9f, 0.0f}, {-0.9f, 1.0f, 0.0f}};
    m_Device->UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    DrawBuffersRange range;
    range.vertexCount = 3;
    // Positions are packed without gaps: three floats of 4 bytes make the stride of 12.
    const VertexStreamSource stream = {vertices, 12};
    // Cleared right before the draw, so the counters below hold this one call and nothing from the
    // setup.
    m_Device->GetFrameStats().ClearFrameStats();
    {
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), *channels);
    }
    const GfxDeviceStats::FrameCounters& stats = m_Device->GetFrameStats().m_Frame;
    EXPECT_EQ(1, stats.drawCalls);
    EXPECT_EQ(1, stats.primitives);
    EXPECT_EQ(3, stats.vertices);
    EXPECT_EQ(1, stats.drawBufferCalls);
    ExpectTriangle(ReadBack("buffer"), kSolidBytes, 0);
    // The buffer belongs to the test, not to the fixture, and has to go while the device still
    // exists.
    m_Device->DeleteBuffer(vertices);
}

DRAW_TEST(HalfTransparentWhiteBlendsOverTheSolidTriangle)
{
    Shader& solid = Load(SolidShader("Test/Solid", ""));
    Shader& blended = Load(SolidShader("Test/Blend", "            Blend SrcAlpha OneMinusSrcAlpha"));
    m_Device->BeginFrame();
    // The solid triangle comes first because the blend reads what is already in the target.
    DrawTriangle(Apply(solid, kSolid));
    DrawTriangle(Apply(blended, Vector4f(1.0f, 1.0f, 1.0f, 0.5f)));
    // source × 0.5 + destination × 0.5, per channel, as the blend rule gives it.
    auto mix = [](int destination) { return Unit(0.5f + 0.5f * float(destination) / 255.0f); };
    const std::vector<ColorRGBA32> pixels = ReadBack("blend");
    // Pixel 0 is the bottom left corner, which both triangles cover.
    const ColorRGBA32& p = pixels[0];
    EXPECT_NEAR(mix(kSolidBytes.r), p.r, 1);
    EXPECT_NEAR(mix(kSolidBytes.g), p.g, 1);
    EXPECT_NEAR(mix(kSolidBytes.b), p.b, 1);
    // Red was 51, so 0.5 + 0.5 × 51 / 255 = 0.6, which is 153; blue was 153, which gives 0.8 and
    // so 204. The tolerance of 1 leaves room for rounding in the blend.
    EXPECT_NEAR(153, p.r, 1);
    EXPECT_NEAR(204, p.b, 1);
    // The last pixel is (7, 7), well outside the triangle, so it must still hold the opaque black
    // clear.
    const ColorRGBA32& outside = pixels[kSize * kSize - 1];
    EXPECT_EQ(0, outside.r);
    EXPECT_EQ(255, outside.a);
}

DRAW_TEST(GLSLThatFailsToCompileDrawsTheErrorShadersMagenta)
{
    LogCapture log;
    Shader& broken = Load(SolidShader("Test/Broken", "", "void main ()\n{\n    this is not GLSL;\n}\n"));
    // Checked before anything is drawn: the GLSL is compiled during Load, and the console already
    // holds the failure and the offending source.
    EXPECT_NE(std::string::npos, s_Console.find("-------- Shader compilation failed\n")) << s_Console;
    EXPECT_NE(std::string::npos, s_Console.find("this is not GLSL;"));
    EXPECT_NE(std::string::npos, s_Console.find("-------- failed compiling:\n"));
    EXPECT_NE(std::string::npos, s_Console.find("Note: Creation of internal variant of shader 'Test/Broken' failed.\n"));
    m_Device->BeginFrame();
    // The error shader culls back faces, and the device's front faces are
    // clockwise: the counter-clockwise triangle is a front face only with
    // the winding inverted.
    m_Device->SetInvertWinding(true);
    // Apply finds no parsed shader and falls back to the default one. The colour passed is still
    // kSolid, so magenta pixels can only come from the error shader.
    DrawTriangle(Apply(broken, kSolid));
    ExpectTriangle(ReadBack("broken"), ColorRGBA32(255, 0, 255, 255), 0);
}
} // namespace

namespace
{
DRAW_TEST(TheDrawSetsTheModelViewProjectionFromTheDevicesMatrices)
{
    Shader& solid = Load(SolidShader("Test/Solid", ""));
    m_Device->BeginFrame();
    Matrix4x4f projection;
    // Each matrix adds a change of its own: this one halves x and y, the view shifts x by 0.25 and
    // the world shifts y by 0.5. Leaving one out changes the product, whose shift is 0.125 in x
    // and 0.25 in y.
    projection.SetOrtho(-2.0f, 2.0f, -2.0f, 2.0f, -1.0f, 1.0f);
    Matrix4x4f view;
    view.SetIdentity();
    view.SetPosition(Vector3f(0.25f, 0.0f, 0.0f));
    Matrix4x4f world;
    world.SetIdentity();
    world.SetPosition(Vector3f(0.0f, 0.5f, 0.0f));
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    DrawTriangle(Apply(solid, kSolid));
    GLint program = 0;
    // Asked for after the draw, so this is the program the triangle was drawn with, holding the
    // matrix it used.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint location = glGetUniformLocation(GLuint(program), "glstate_matrix_mvp");
    // GL answers -1 for a name that is not an active uniform of the program.
    ASSERT_GE(location, 0);
    float read[16] = {};
    glGetUniformfv(GLuint(program), location, read);
    const Matrix4x4f expected = projection * view * world;
    // GL returns a matrix column by column, so comparing by index relies on Matrix4x4f keeping its
    // elements in that order.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], read[i]) << i;
}
} // namespace

namespace
{
// Inside the inset square [2, 6) x [2, 6) `inside`, elsewhere `outside`.
void ExpectInsetSquare(const std::vector<ColorRGBA32>& pixels, const ColorRGBA32& inside, const ColorRGBA32& outside)
{
    for (int j = 0; j < kSize; ++j)
    {
        for (int i = 0; i < kSize; ++i)
        {
            // Matches a viewport of RectInt(2, 2, 4, 4): it starts at 2 and ends before 2 + 4 = 6,
            // which makes 16 pixels. Alpha is not compared.
            const bool in = i >= 2 && i < 6 && j >= 2 && j < 6;
            const ColorRGBA32& want = in ? inside : outside;
            const ColorRGBA32& p = pixels[size_t(j) * kSize + i];
            EXPECT_EQ(want.r, p.r) << i << "," << j;
            EXPECT_EQ(want.g, p.g) << i << "," << j;
            EXPECT_EQ(want.b, p.b) << i << "," << j;
        }
    }
}

// The device's clear ignores the viewport, so a clear of an inset viewport
// is drawn with the built-in clear shader and stays inside it; a whole-target
// clear (here through the scripts' GL clear) goes to the device and reaches
// every pixel. Without the clear shader an inset clear leaves the target as it was.
DRAW_TEST(AnInsetClearIsDrawnInsideItsViewportAndAWholeOneClearsEverything)
{
    // The test rests on this cap being off, since a device able to clear part of a target would
    // not need the shader.
    ASSERT_FALSE(GetGraphicsCaps().hasPartialViewportClear);
    m_Device->BeginFrame();
    const ColorRGBA32 black(0, 0, 0, 255);
    m_Device->SetViewport(RectInt(2, 2, 4, 4));
    {
        // s_ClearShader is not set yet, so this red clear has nothing to draw with and the target
        // must stay black.
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetShaderPassContext());
    }
    ExpectInsetSquare(ReadBack("clear_without_shader"), black, black);

    s_ClearShader = &Load(ReadDataShaderSource("Internal-Clear.shader"));
    ASSERT_EQ(s_ClearShader, Shader::GetClearShader());
    {
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetShaderPassContext());
    }
    ExpectInsetSquare(ReadBack("clear_inset"), ColorRGBA32(255, 0, 0, 255), black);

    // Pass 0 of the clear shader writes nothing: the red square stays.
    {
        // Blue appears nowhere else in this test, so a single written pixel would show.
        GraphicsHelper::Clear(0, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0, GetShaderPassContext());
    }
    ExpectInsetSquare(ReadBack("clear_nothing"), ColorRGBA32(255, 0, 0, 255), black);

    // Back to the full target, since the clear below counts as a whole one only when the viewport
    // covers everything.
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    ColorRGBAf green(0.0f, 1.0f, 0.0f, 1.0f);
    GL_CUSTOM_INTERNAL_CALL_Internal_Clear(true, true, &green, 1.0f);
    const ColorRGBA32 greenBytes(0, 255, 0, 255);
    // With the same colour inside and outside, the helper checks all 64 pixels for green.
    ExpectInsetSquare(ReadBack("clear_whole"), greenBytes, greenBytes);
}
} // namespace

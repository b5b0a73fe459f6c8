/*
 * Draws a 2 x 1 texture into a small offscreen colour buffer with each blit mode, on a real GL
 * context, and reads the pixels back. The fixture starts the GL layer, wraps a test device around
 * it and joins both in the target that the blit code receives; the blit record is created by each
 * test and destroyed on the way out. Other tests look at the life of the GL objects, the log of a
 * failed compile and the state restored after a partial blit. The source-text test at the end
 * needs no context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "Runtime/GfxDevice/gles/BlitProgramGLES.h"
#include "Tests/Runtime/GfxDevice/GLESTestDevice.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
constexpr int kTargetWidth = 4;
constexpr int kTargetHeight = 2;

// The lookup is a plain function pointer and can't carry a fixture, so the current texture name is
// shared here. MakeTexture sets it and TearDown clears it for the next test.
GLuint s_Texture = 0;
GLuint LookupTestTexture(GfxDevice&, TextureID)
{
    return s_Texture;
}
const BlitDeviceCallsGLES kCalls = {nullptr, nullptr, &LookupTestTexture};

// Works out on the CPU what the shader should give, rounded to the nearest byte. Of the byte
// values just 0 takes the linear branch, since 1 / 255 is about 0.0039 and already above the
// threshold. A value of 64 gives 137.
uint8_t LinearToSRGB(uint8_t value)
{
    const float c = value / 255.0f;
    const float converted = c < 0.003130f ? c * 12.92f : std::pow(c, 0.41666f) * 1.055f - 0.055f;
    return static_cast<uint8_t>(std::lround(converted * 255.0f));
}

// Spoils the entry point in place so that the shader can't compile. The replacement has the same
// 11 characters, so the text keeps its length and its terminator. Text without that entry point is
// left alone.
void BreakFragment(char* text, size_t)
{
    char* main = std::strstr(text, "void main()");
    if (main != nullptr)
        std::memcpy(main, "void m@in()", 11);
}

// A blit into a 4 x 2 colour target of a 2 x 1 texture, read back.
class BlitProgramMesaTest : public GLMesaFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        StartLayer(GetParam(), 3);
        m_Layer.ResetState(nullptr);
        m_Device = std::make_unique<GLESTestDevice>(m_Layer);
        // The target keeps plain pointers to the device and the layer, so both have to outlive its
        // use.
        m_Target = BlitTargetGLES{m_Device.get(), &m_Layer, GetParam(), &kCalls};
        const GLEntryPointsGLES& gl = m_Layer.m_Api;
        gl.glGenFramebuffers(1, &m_Framebuffer);
        gl.glGenRenderbuffers(1, &m_Color);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetWidth, kTargetHeight);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
        gl.glViewport(0, 0, kTargetWidth, kTargetHeight);
        // The device keeps its own record of the viewport, which BlitRect is later checked to
        // restore, so it is told as well as the driver.
        m_Device->SetViewport(RectInt(0, 0, kTargetWidth, kTargetHeight));
        // A transparent black start lets a test tell pixels that a blit left alone.
        gl.glClearColor(0, 0, 0, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        // The filter is global and would otherwise break the shaders of the tests that follow.
        SetBlitFragmentFilterGLES(nullptr);
        // The record is destroyed while its layer still works, and the base fixture is torn down
        // last. GL ignores a zero name in the deletes below, so tests that made no texture need no
        // special case.
        BlitProgramGLES::Destroy(m_Record, m_Layer);
        m_Device.reset();
        ::glDeleteTextures(1, &s_Texture);
        ::glDeleteRenderbuffers(1, &m_Color);
        ::glDeleteFramebuffers(1, &m_Framebuffer);
        s_Texture = 0;
        GLMesaFixture::TearDown();
    }

    void MakeTexture(const uint8_t texels[8])
    {
        const GLEntryPointsGLES& gl = m_Layer.m_Api;
        gl.glGenTextures(1, &s_Texture);
        gl.glBindTexture(GL_TEXTURE_2D, s_Texture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // Nearest filtering gives exact texels. The default minification filter would also expect
        // mipmap levels, and with level 0 alone the texture would be incomplete.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    }

    void ReadTarget(uint8_t pixels[kTargetWidth * kTargetHeight * 4])
    {
        m_Layer.m_Api.glReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }

    // Runs the whole path for one mode: upload, create the program, draw over the full target,
    // read back. The caller's pixel buffer is filled last.
    void BlitWithMode(int mode, const uint8_t texels[8], uint8_t pixels[kTargetWidth * kTargetHeight * 4])
    {
        MakeTexture(texels);
        ASSERT_TRUE(BlitProgramGLES::Create(m_Record, m_Target, mode, mode >= 2));
        BlitTextureGLES(m_Record, m_Target, 1);
        ReadTarget(pixels);
    }

    std::unique_ptr<GLESTestDevice> m_Device;
    BlitTargetGLES m_Target = {};
    // Starts zeroed because TearDown passes it to Destroy whether or not a test filled it.
    BlitProgramGLES m_Record = {};
    GLuint m_Framebuffer = 0;
    GLuint m_Color = 0;
};

const uint8_t kTexels[8] = {0, 64, 128, 255, 16, 200, 1, 255};

void ExpectPixel(const uint8_t* pixel, const uint8_t expected[4], int tolerance, int index)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(pixel[c], expected[c], tolerance) << "pixel " << index << " channel " << c;
}

TEST_P(BlitProgramMesaTest, PlainCopyTakesTexelsExactly)
{
    uint8_t pixels[kTargetWidth * kTargetHeight * 4];
    BlitWithMode(kBlitPlainCopy, kTexels, pixels);
    for (int y = 0; y < kTargetHeight; ++y)
    {
        for (int x = 0; x < kTargetWidth; ++x)
        {
            const int index = y * kTargetWidth + x;
            // Pixel centres fall at u = 0.125, 0.375, 0.625 and 0.875, so the left two columns
            // take texel 0 and the right two take texel 1. A plain copy does no arithmetic on the
            // colour, hence the tolerance of 0.
            ExpectPixel(pixels + index * 4, kTexels + (x < 2 ? 0 : 4), 0, index);
        }
    }
}

TEST_P(BlitProgramMesaTest, LinearToSRGBMatchesTheFormula)
{
    uint8_t pixels[kTargetWidth * kTargetHeight * 4];
    BlitWithMode(kBlitLinearToSRGBOpaque, kTexels, pixels);
    const uint8_t first[4] = {LinearToSRGB(0), LinearToSRGB(64), LinearToSRGB(128), 255};
    const uint8_t second[4] = {LinearToSRGB(16), LinearToSRGB(200), LinearToSRGB(1), 255};
    // The formula as the text states it, worked out here.
    EXPECT_EQ(first[1], 137);
    EXPECT_EQ(first[2], 188);
    EXPECT_EQ(second[0], 71);
    EXPECT_EQ(second[1], 229);
    EXPECT_EQ(second[2], 13);
    // One step of tolerance allows for the shader's own precision and rounding.
    for (int index = 0; index < kTargetWidth * kTargetHeight; ++index)
        ExpectPixel(pixels + index * 4, (index % kTargetWidth) < 2 ? first : second, 1, index);
}

TEST_P(BlitProgramMesaTest, SRGBModeThreeKeepsAlpha)
{
    const uint8_t texels[8] = {0, 64, 128, 100, 16, 200, 1, 30};
    uint8_t pixels[kTargetWidth * kTargetHeight * 4];
    BlitWithMode(kBlitLinearToSRGB, texels, pixels);
    EXPECT_EQ(pixels[3], 100);
    // Pixel 3 is the last of the first row and so comes from texel 1; its alpha is byte 3 * 4 + 3
    // = 15.
    EXPECT_EQ(pixels[3 * 4 + 3], 30);
    EXPECT_NEAR(pixels[1], LinearToSRGB(64), 1);
}

TEST_P(BlitProgramMesaTest, OpaqueCopyForcesAlphaOne)
{
    // Neither alpha is 255, so reading 255 back proves that the blit replaced it.
    const uint8_t texels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    uint8_t pixels[kTargetWidth * kTargetHeight * 4];
    BlitWithMode(kBlitOpaqueCopy, texels, pixels);
    EXPECT_EQ(pixels[0], 10);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[3 * 4 + 3], 255);
}

TEST_P(BlitProgramMesaTest, CreateMakesGeometryOnceAndDestroyFreesIt)
{
    MakeTexture(kTexels);
    ASSERT_TRUE(BlitProgramGLES::Create(m_Record, m_Target, kBlitPlainCopy, false));
    // This copy is kept for comparison. The second Create asks for another mode and still
    // succeeds, yet must keep the existing program: a filled record is not built again.
    const BlitProgramGLES first = m_Record;
    EXPECT_TRUE(BlitProgramGLES::Create(m_Record, m_Target, kBlitOpaqueCopy, false));
    EXPECT_EQ(m_Record.program, first.program);
    const GLEntryPointsGLES& gl = m_Layer.m_Api;
    GLint size = 0;
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_Record.vertexBuffer);
    ::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 48);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Record.indexBuffer);
    ::glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 6);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    EXPECT_NE(m_Record.blendState, nullptr);
    EXPECT_NE(m_Record.rasterState, nullptr);

    // Destroy clears the record, so the names are copied first to ask the driver about them
    // afterwards.
    const GLuint program = m_Record.program;
    const GLuint vertices = m_Record.vertexBuffer;
    BlitProgramGLES::Destroy(m_Record, m_Layer);
    EXPECT_FALSE(::glIsProgram(program));
    EXPECT_FALSE(::glIsBuffer(vertices));
    EXPECT_EQ(m_Record.program, 0u);
}

TEST_P(BlitProgramMesaTest, BrokenFragmentFailsWithTheDriversLog)
{
    SetBlitFragmentFilterGLES(&BreakFragment);
    s_Console.clear();
    // The hook is in place just around Create, so the text holds that call's output and later
    // messages print as usual.
    SetConsolePrintHook(Capture);
    const bool created = BlitProgramGLES::Create(m_Record, m_Target, kBlitPlainCopy, false);
    SetConsolePrintHook(nullptr);
    EXPECT_FALSE(created);
    // A failed Create must leave no half-made objects behind in the record.
    EXPECT_EQ(m_Record.program, 0u);
    EXPECT_EQ(m_Record.vertexBuffer, 0u);
    const size_t header = s_Console.find("-------- Shader compilation failed");
    const size_t source = s_Console.find("void m@in()");
    const size_t failed = s_Console.find("-------- failed compiling:");
    const size_t stage = s_Console.find("fragment evaluation shader");
    ASSERT_NE(header, std::string::npos) << s_Console;
    ASSERT_NE(source, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(stage, std::string::npos);
    // The log has a fixed order: heading, shader source, failure line, stage name, then the
    // driver's text.
    EXPECT_LT(header, source);
    EXPECT_LT(source, failed);
    EXPECT_LT(failed, stage);
    // The driver's own words follow the stage name.
    EXPECT_GT(s_Console.size(), stage + std::strlen("fragment evaluation shader") + 2);
    // The search starts at the stage name so that the word has to come from the driver's part and
    // not from the heading or source.
    EXPECT_NE(s_Console.find("error", stage), std::string::npos) << s_Console;
}

TEST_P(BlitProgramMesaTest, BlitRectRestoresViewportAndScissorAlsoOnUnwinding)
{
    MakeTexture(kTexels);
    ASSERT_TRUE(BlitProgramGLES::Create(m_Record, m_Target, kBlitPlainCopy, false));
    // This scissor covers columns 1 and 2 of row 0. Pixels 0 and 5, checked below, lie outside it,
    // so they get colour just when the blit turns the scissor off.
    m_Device->SetScissorRect(RectInt(1, 0, 2, 1));
    {
        // Takes the 1 x 1 source rectangle at x = 1 and stretches it over the 2 x 2 pixels in the
        // corner.
        BlitProgramGLES::BlitRect(m_Record, m_Target, 2, 1, 1, 1, 0, 1, 1, RectInt(0, 0, 2, 2));
    }
    uint8_t pixels[kTargetWidth * kTargetHeight * 4];
    ReadTarget(pixels);
    // Texel 1 only, into the destination rectangle with the scissor off.
    ExpectPixel(pixels, kTexels + 4, 0, 0);
    ExpectPixel(pixels + (kTargetWidth + 1) * 4, kTexels + 4, 0, 5);
    const uint8_t clear[4] = {0, 0, 0, 0};
    // Column 3 lies outside the destination rectangle and must keep the clear colour.
    ExpectPixel(pixels + 3 * 4, clear, 0, 3);
    EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, kTargetWidth, kTargetHeight));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect(), RectInt(1, 0, 2, 1));

    // A throwing texture lookup leaves the same restored state.
    static const BlitDeviceCallsGLES kThrowing = {nullptr, nullptr,
        [](GfxDevice&, TextureID) -> GLuint { throw std::runtime_error("lookup"); }};
    // The copy shares device and layer with the real target and differs in its calls alone, so the
    // state is checked on the same device.
    BlitTargetGLES throwing = m_Target;
    throwing.calls = &kThrowing;
    EXPECT_THROW(BlitProgramGLES::BlitRect(m_Record, throwing, 2, 1, 1, 0, 0, 1, 1, RectInt(0, 0, 1, 1)),
        std::runtime_error);
    EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, kTargetWidth, kTargetHeight));
    EXPECT_EQ(m_Device->GetScissorRect(), RectInt(1, 0, 2, 1));
}

// Runs the fixture's tests once at level 1 and once at level 2.
INSTANTIATE_TEST_SUITE_P(Levels, BlitProgramMesaTest, ::testing::Values(1, 2),
    [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

TEST(BlitProgramSources, LevelOneHasNoVersionLine)
{
    char vertex[2048];
    char fragment[2048];
    BlitProgramGLES::BuildSources(1, kBlitPlainCopy, false, vertex, sizeof(vertex), fragment, sizeof(fragment));
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // a prefix. At level 1 the text begins with an empty line where level 2 has its version line.
    EXPECT_EQ(std::string(vertex).rfind("\n#define ATTRIBUTE_IN attribute\n", 0), 0u) << vertex;
    EXPECT_EQ(std::string(vertex).find("#version"), std::string::npos);
    EXPECT_NE(std::string(fragment).find("#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n"),
        std::string::npos);
    EXPECT_NE(std::string(fragment).find("    FRAG_COLOR = c;\n"), std::string::npos);
    EXPECT_EQ(std::string(fragment).find("LinearToSRGB"), std::string::npos);

    BlitProgramGLES::BuildSources(2, kBlitLinearToSRGB, true, vertex, sizeof(vertex), fragment, sizeof(fragment));
    EXPECT_EQ(std::string(vertex).rfind("#version 300 es\n#define ATTRIBUTE_IN in\n", 0), 0u);
    EXPECT_NE(std::string(fragment).find("vec3 LinearToSRGB(vec3 c)\n{\n"), std::string::npos);
    EXPECT_NE(std::string(fragment).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"), std::string::npos);
    BlitProgramGLES::BuildSources(6, kBlitOpaqueCopy, false, vertex, sizeof(vertex), fragment, sizeof(fragment));
    EXPECT_EQ(std::string(vertex).rfind("#version 150\n", 0), 0u);
}
}

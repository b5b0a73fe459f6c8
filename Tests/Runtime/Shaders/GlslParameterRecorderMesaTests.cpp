/*
 * Creates a GLSL program in a real OpenGL ES context and follows its parameters from source text
 * to uniform values. The fixture makes a headless surface current, initialises the GL layer on it
 * and installs a recording device of the ES 3 kind. The test then compiles one source, compares
 * the recorded parameters with what GL reports, prepares values from a property sheet, applies
 * them and reads one back.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlslParameterRecorder.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ShaderRuntimeStartup.h"

namespace
{
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeStartup());

int Quiet(int, const char*, va_list)
{
    return 0;
}

// Both stages share one text and are separated by #ifdef, with the version directive first. Each
// uniform contributes to an output, because a linker may drop unused ones and their location would
// then be -1.
const char* const kSource = "#version 300 es\nuniform vec4 _Tint;\nuniform vec4 _Offsets[2];\n"
                            "uniform mat4 glstate_matrix_mvp;\n"
                            "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec4 uv;\n"
                            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0; }\n"
                            "#endif\n#ifdef FRAGMENT\nin vec4 uv;\nout vec4 color;\nuniform int pick;\n"
                            "void main() { color = _Tint + _Offsets[pick] + uv; }\n#endif\n";

// A GLES-kind device with an OpenGL ES layer current: the shader layer's
// GLSL branch makes the programs.
class GlslProgramCreationTest : public testing::Test
{
protected:
    // GL calls need a current context, so the surface comes before the layer. The print hook is
    // silenced only while the layer starts up.
    void SetUp() override
    {
        ASSERT_TRUE(m_Surface.Create(8, 8, 3));
        ASSERT_TRUE(m_Surface.MakeCurrent());
        SetConsolePrintHook(Quiet);
        m_Layer.Init(kGLES30);
        m_Layer.ResetState(nullptr);
        SetConsolePrintHook(nullptr);
        m_Previous = SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(m_Previous);
        m_Surface.Destroy();
        // The capabilities are global, so they go back to their defaults for later tests.
        GetGraphicsCaps() = GraphicsCaps();
    }

    HeadlessGLSurface m_Surface;
    GLLayerGLES m_Layer;
    RecordingGfxDevice m_Device{kGfxRendererOpenGLES3x};
    GfxDevice* m_Previous = nullptr;
};

TEST_F(GlslProgramCreationTest, GlslTypesBecomeProgramsWithTheirParameters)
{
    ASSERT_TRUE(CreatesGlslGpuPrograms(4));
    EXPECT_FALSE(CreatesGlslGpuPrograms(9));
    CreateGpuProgramOutput output;
    output.shaderName = "Test/Recorder";
    GpuProgram* program = CreateGpuProgramForType(4, reinterpret_cast<const uint8_t*>(kSource), std::strlen(kSource),
        output);
    ASSERT_NE(program, nullptr);
    // Checked before the static_cast below, which would not notice a program of another class.
    ASSERT_EQ(program->GetImplKind(), 6);
    ASSERT_TRUE(program->IsSupported());
    GlslGpuProgramGLES& glsl = *static_cast<GlslGpuProgramGLES*>(program);
    ASSERT_NE(output.params, nullptr);
    ASSERT_NE(output.channels, nullptr);
    EXPECT_EQ(output.channels->GetSourceForTarget(4), kShaderChannelTexCoord0);

    // The built-in matrix takes its slot; the rest are values by property name.
    const GpuProgramParameters& params = output.params->GetReady();
    EXPECT_EQ(glsl.GetLayout().values.size(), params.GetValueParams().size());
    FastPropertyName tint;
    tint.Init("_Tint");
    bool foundTint = false;
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        if (param.nameID == tint.index)
        {
            foundTint = true;
            EXPECT_EQ(param.columns, 4);
            EXPECT_EQ(param.index, ::glGetUniformLocation(glsl.GetGLProgram(), "_Tint"));
        }
    }
    EXPECT_TRUE(foundTint);
    bool anyBuiltin = false;
    // -1 marks a slot that the program does not use, so one other value is enough to show that the
    // matrix was recognised.
    for (int slot = 0; slot < kBuiltinPerObjectMatrixCount; ++slot)
        anyBuiltin |= glsl.GetLayout().builtinMatrices[slot].index != -1;
    EXPECT_TRUE(anyBuiltin);

    // Values prepared from a sheet reach GL through the program.
    ShaderPropertySheet sheet;
    // These fractions are exact in binary, so the values read back can be compared with plain
    // equality.
    sheet.SetVector(tint.index, Vector4f(0.5f, 0.25f, 0.125f, 1.0f));
    dynamic_array<uint8_t> values(kMemShader);
    output.params->PrepareValues(&sheet, nullptr, values, 0, nullptr, nullptr);
    ApplyGlslGpuProgram(glsl, values.data(), m_Device, m_Layer);
    float read[4] = {};
    ::glGetUniformfv(glsl.GetGLProgram(), ::glGetUniformLocation(glsl.GetGLProgram(), "_Tint"), read);
    EXPECT_EQ(read[0], 0.5f);
    EXPECT_EQ(read[2], 0.125f);
    // Released while the context is still current; TearDown destroys the surface afterwards.
    m_Device.ReleaseGpuProgram(program);
}
}

/*
 * Measures what the device adds to a draw by issuing the same small triangle through DrawBuffers
 * and through the raw entry table. Both benchmarks use one lazily built setup holding the device,
 * vertex buffer, layout and linked program, so they draw from the same GL objects. The raw
 * benchmark changes GL state without the device knowing, so it must drop the device's record and
 * set the program again before it ends.
 */
#include <benchmark/benchmark.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Tests/Support/HeadlessGLESHooks.h"

// The OpenGL ES device's DrawBuffers of one triangle whose attributes do not
// change, beside the same draw as raw calls: the attribute pointer set up
// again and glDrawArrays, with the same program bound.

namespace
{
int Quiet(int, const char*, va_list)
{
    return 0;
}

struct DrawSetup
{
    GfxDeviceGLES* device = nullptr;
    VertexBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    GLuint program = 0;
};

GLuint Compile(const GLEntryPointsGLES& api, GLenum stage, const char* text)
{
    const GLuint shader = api.glCreateShader(stage);
    api.glShaderSource(shader, 1, &text, nullptr);
    api.glCompileShader(shader);
    return shader;
}

// One device on a small headless surface for the whole program.
DrawSetup& Setup()
{
    // Declared before s_Started because the lambda fills it in. The second static makes the lambda
    // run once, on the first call.
    static DrawSetup s_Setup;
    static const bool s_Started = [] {
        HeadlessGLESHooks::Install(16, 16);
        SetSelectedRenderingAPI(3);
        SetConsolePrintHook(Quiet);
        s_Setup.device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        // The quiet hook covers device creation only; messages from the shader and buffer work
        // below go to the default output.
        SetConsolePrintHook(nullptr);
        GfxDeviceGLES& device = *s_Setup.device;
        const GLEntryPointsGLES& api = device.GetLayer().m_Api;
        const GLuint program = api.glCreateProgram();
        api.glAttachShader(program, Compile(api, GL_VERTEX_SHADER,
            "#version 300 es\nlayout(location = 0) in highp vec4 p;\nvoid main() { gl_Position = p; }\n"));
        api.glAttachShader(program, Compile(api, GL_FRAGMENT_SHADER,
            "#version 300 es\nlayout(location = 0) out lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n"));
        api.glLinkProgram(program);
        s_Setup.program = program;
        device.SetProgram(program, false, 0);
        // Three vertices of three floats, 12 bytes each, which is the stride both benchmarks pass.
        // They cover the lower left half of the surface; GL fills the missing w of the vec4 input
        // with 1.
        const float positions[3][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
        s_Setup.vertices = device.CreateVertexBuffer();
        device.UpdateBuffer(s_Setup.vertices, 0, 0, sizeof(positions), positions, 0);
        VertexChannelsLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        s_Setup.declaration = device.GetVertexDeclaration(layout);
        // Binds the channel to attribute 0, the location the vertex shader declares and the raw
        // benchmark sets up by number.
        s_Setup.channels.Bind(kShaderChannelVertex, 0);
        device.BeginFrame();
        return true;
    }();
    (void)s_Started;
    return s_Setup;
}
} // namespace

static void BM_DrawBuffersUnchangedTriangle(benchmark::State& state)
{
    DrawSetup& setup = Setup();
    GfxDeviceGLES& device = *setup.device;
    DrawBuffersRange range;
    range.vertexCount = 3;
    const VertexStreamSource stream = {setup.vertices, 12};
    for (auto _ : state)
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, setup.declaration, setup.channels);
    // Sits after the loop, so the wait for the queued draws is not in the timed part.
    device.FinishRendering();
}
BENCHMARK(BM_DrawBuffersUnchangedTriangle);

static void BM_GLRawPointerDrawArrays(benchmark::State& state)
{
    DrawSetup& setup = Setup();
    GfxDeviceGLES& device = *setup.device;
    const GLEntryPointsGLES& api = device.GetLayer().m_Api;
    const GLuint buffer = GetDrawBufferGLName(setup.vertices);
    for (auto _ : state)
    {
        api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        api.glEnableVertexAttribArray(0);
        // The null pointer means offset 0 in the buffer bound to GL_ARRAY_BUFFER, so the bind
        // above has to come first.
        api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        api.glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    api.glFinish();
    // The calls above went round the device, so its record of the GL state may no longer hold. The
    // program is set after this, since invalidating first would otherwise discard what SetProgram
    // recorded.
    device.InvalidateState();
    device.SetProgram(setup.program, false, 0);
}
BENCHMARK(BM_GLRawPointerDrawArrays);

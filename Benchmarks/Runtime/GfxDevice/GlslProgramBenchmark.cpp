/*
 * Times uploading eight vec4 uniforms whose values have not changed, through the program's
 * prepared value block and through direct GL calls. A shared fixture generates a shader that uses
 * the eight uniforms, collects their locations through a sink while the program is built, and
 * packs the values into a byte block that refers to them by index. It keeps the same floats in a
 * plain array for the direct calls. Each benchmark makes the fixture's context current first, then
 * sets up its program before the loop.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"

// Applying a GLSL program's prepared values when none changed (8 vec4
// uniforms through the per-location cache) beside the 8 raw glUniform4fv
// calls the cache saves.

namespace
{
constexpr int kValueCount = 8;

int Quiet(int, const char*, va_list)
{
    return 0;
}

// The program's own values in the order it reports them.
class OrderSink : public GlslParameterSinkGLES
{
public:
    int AddConstantBuffer(const char*, int, int, int& nameID) override
    {
        nameID = -1;
        return 0;
    }
    void AddVector(int location, int dataType, int columns, const char*, int constantBuffer) override
    {
        // Keeps only values outside constant buffers, which are reported with -1; a slot's place
        // in the vector becomes its index in the value block.
        if (constantBuffer == -1)
            slots.push_back(GlslValueSlotGLES{location, 1, dataType, 1, uint8_t(columns), 0});
    }
    void AddMatrix(int, int, const char*, int, int, int) override {}
    void SetLastArraySize(int, int) override {}
    void AddTexture(int, const char*, int) override {}
    void AddImage(const char*, int) override {}
    void AddAtomicCounterBinding(int) override {}
    void AddBuffer(int, const char*, int, int) override {}
    // Hands the slots over in the order they arrived. The constructor numbers its values by that
    // same order, so sorting here would pair values with the wrong uniforms.
    void Finish(GlslValueLayoutGLES& layout) override
    {
        for (const GlslValueSlotGLES& slot : slots)
            layout.values.push_back(slot);
    }
    std::vector<GlslValueSlotGLES> slots;
};

struct Fixture
{
    HeadlessGLSurface surface;
    // Members are destroyed in reverse order, so the program goes before the layer and the surface
    // whose context it was made in.
    GLLayerGLES layer;
    NullGfxDevice device;
    std::unique_ptr<GlslGpuProgramGLES> program;
    std::vector<uint8_t> values;
    GLint locations[kValueCount] = {};
    float data[kValueCount][4] = {};

    Fixture()
    {
        surface.Create(16, 16, 3);
        surface.MakeCurrent();
        SetConsolePrintHook(Quiet);
        layer.Init(kGLES30);
        layer.ResetState(nullptr);
        SetConsolePrintHook(nullptr);

        std::string source = "#version 300 es\n";
        std::string sum = "vec4(0.0)";
        for (int i = 0; i < kValueCount; ++i)
        {
            source += "uniform vec4 _Value" + std::to_string(i) + ";\n";
            // Each uniform is added to the output colour because a GLSL compiler may drop unused
            // ones, which would leave no location to report.
            sum += " + _Value" + std::to_string(i);
        }
        source += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                  "#ifdef FRAGMENT\nout vec4 color;\nvoid main() { color = " +
            sum + "; }\n#endif\n";
        OrderSink sink;
        GlslProgramSetupGLES setup;
        setup.sink = &sink;
        setup.layer = &layer;
        // Building the program fills sink.slots, which the loop below reads. The setup holds only
        // pointers to the sink and the layer, so both must be alive here.
        program = std::make_unique<GlslGpuProgramGLES>(4, source.c_str(), setup);

        // Own values, no blocks, no textures, no buffers.
        const auto put = [this](const void* bytes, size_t size) {
            const size_t at = values.size();
            values.resize(at + size);
            std::memcpy(values.data() + at, bytes, size);
        };
        for (int i = 0; i < int(sink.slots.size()); ++i)
        {
            locations[i] = sink.slots[size_t(i)].location;
            // Gives neighbouring components different values: uniform 2 gets 0.5, 0.75, 1.0 and
            // 1.25.
            for (int c = 0; c < 4; ++c)
                data[i][c] = float(i + c) * 0.25f;
            // One record is a 4-byte index and 16 bytes of floats. Eight of them and the three
            // closing words make 8 * 20 + 12 = 172 bytes.
            const int32_t index = i;
            put(&index, sizeof(index));
            put(data[i], sizeof(data[i]));
        }
        const int32_t end = -1;
        const int32_t noTextures = 0;
        put(&end, sizeof(end));
        put(&noTextures, sizeof(noTextures));
        put(&end, sizeof(end));
    }

    // The surface comes first, since the layer's calls need its context to be the current one.
    void MakeCurrent()
    {
        surface.MakeCurrent();
        layer.MakeCurrent();
    }
};

Fixture& GetFixture()
{
    static Fixture s_Fixture;
    return s_Fixture;
}
} // namespace

static void BM_ApplyGlslGpuProgram(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    fixture.MakeCurrent();
    // Applies the values once before timing, so that the passes in the loop find them unchanged.
    ApplyGlslGpuProgram(*fixture.program, fixture.values.data(), fixture.device, fixture.layer);
    for (auto _ : state)
        ApplyGlslGpuProgram(*fixture.program, fixture.values.data(), fixture.device, fixture.layer);
}
BENCHMARK(BM_ApplyGlslGpuProgram);

static void BM_GLRawUniform4fv8(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    fixture.MakeCurrent();
    // glUniform4fv writes to the program in use and takes no program name, so this has to be bound
    // before the loop.
    fixture.layer.UseProgram(fixture.program->GetGLProgram(), false);
    const GLEntryPointsGLES& api = fixture.layer.m_Api;
    for (auto _ : state)
    {
        for (int i = 0; i < kValueCount; ++i)
            api.glUniform4fv(fixture.locations[i], 1, fixture.data[i]);
    }
}
BENCHMARK(BM_GLRawUniform4fv8);

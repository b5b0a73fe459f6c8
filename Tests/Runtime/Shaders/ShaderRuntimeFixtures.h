#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Runtime/Shaders/TesslarProgram.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A recording device for the shader runtime: a program whose code names
// "color" reports one vector parameter "_Color" at index 0, and every
// SetShadersThreadable is recorded as "SetShaders(<vertex code>)" along with
// the keywords in force.
class ShaderTestDevice : public RecordingGfxDevice
{
public:
    explicit ShaderTestDevice(GfxDeviceRenderer renderer = kGfxRendererNull) : RecordingGfxDevice(renderer) {}

    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, size_t size,
        CreateGpuProgramOutput& output) override
    {
        GpuProgram* program = RecordingGfxDevice::CreateGpuProgram(programType, source, size, output);
        const std::string code(reinterpret_cast<const char*>(source), size);
        // Vertices and first texture coordinates, into slots 0 and 3.
        ChannelAssigns& channels = output.CreateChannels();
        channels.Bind(0, 0);
        channels.Bind(3, 3);
        if (code.find("color") != std::string::npos)
            output.CreateParams().AddVectorParam(0, 0, 4, "_Color", -1, output.propertyNames);
        return program;
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
        const uint8_t* const* values) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, params, values);
        const RecordingGpuProgram* vertex = static_cast<const RecordingGpuProgram*>(programs[1]);
        calls.back() = "SetShaders(" + (vertex != nullptr ? vertex->source : std::string("none")) + ")";
        appliedKeywords.push_back(GetShaderPassContext().keywords);
        // The vertex stage's first value, while its buffer lives.
        std::vector<float> first;
        if (params[1] != nullptr && !params[1]->GetValueParams().empty())
        {
            const float* value = reinterpret_cast<const float*>(values[1] + 4);
            first.assign(value, value + 4);
        }
        appliedFirstValues.push_back(first);
        appliedProjections.push_back(GetProjectionMatrix());
        appliedViews.push_back(GetViewMatrix());
    }

    std::vector<ShaderKeywordSet> appliedKeywords;
    std::vector<std::vector<float>> appliedFirstValues;
    std::vector<Matrix4x4f> appliedProjections;
    std::vector<Matrix4x4f> appliedViews;
};

// A stage program (one reference, the caller's) with variants of the given
// keyword sets and code texts, of program type `type`.
inline Tesslar::Program* MakeTestProgram(int stage,
    std::initializer_list<std::pair<ShaderKeywordSet, std::string>> variants, int type = 4)
{
    Tesslar::Program* program = KEMRA_NEW(Tesslar::Program, kMemShader)(int(variants.size()), stage);
    for (const auto& variant : variants)
    {
        Tesslar::SubProgram* sub = KEMRA_NEW(Tesslar::SubProgram, kMemShader)(type,
            reinterpret_cast<const uint8_t*>(variant.second.data()), variant.second.size(), nullptr);
        sub->SetKeywords(variant.first);
        program->AddSubProgram(sub);
    }
    return program;
}

// Hands `program` to the state, which keeps its own reference.
inline void SetTestStageProgram(Tesslar::ShaderState& state, int stage, Tesslar::Program* program)
{
    state.SetStageProgram(stage, program);
    program->Release(kMemShader);
}

// A normal pass of light mode `lightMode` with one vertex and one fragment
// variant; a grab pass when `kind` is 2.
inline Tesslar::Pass* MakeTestPass(int lightMode, const std::string& vertexCode, int kind = Tesslar::Pass::kNormal)
{
    Tesslar::Pass* pass = KEMRA_NEW(Tesslar::Pass, kMemShader)(kind);
    pass->GetState().lightMode = lightMode;
    if (kind == Tesslar::Pass::kNormal)
    {
        SetTestStageProgram(pass->GetState(), 1, MakeTestProgram(1, {{ShaderKeywordSet(), vertexCode}}));
        SetTestStageProgram(pass->GetState(), 2, MakeTestProgram(2, {{ShaderKeywordSet(), "fragment"}}));
    }
    return pass;
}

inline ShaderKeywordSet TestKeywords(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int keyword : keywords)
        set.Enable(keyword);
    return set;
}

// Collects what the engine prints to the console while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Text().clear();
        SetConsolePrintHook(&Capture);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
    const std::string& Get() const { return Text(); }

private:
    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    static int Capture(int, const char* format, va_list args)
    {
        char line[1024];
        vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return 0;
    }
};

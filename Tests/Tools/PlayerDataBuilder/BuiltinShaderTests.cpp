#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lz4.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ShaderRuntimeStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"

using namespace shadertests;

namespace
{
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeStartup());

std::filesystem::path DataShadersFolder()
{
    return FindSourceTreeFolder("Data/Shaders");
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The recording device as an OpenGL ES 3 device: level 2, shader platform "gles3 ".
class BuiltinShaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps().gles;
        GetGraphicsCaps().gles.apiLevel = 2;
        GetGraphicsCaps().gles.shaderKeywordPrefixes[0] = "gles3 ";
        GetGraphicsCaps().gles.shaderKeywordPrefixCount = 1;
        SetGfxDevice(&m_Device);
        s_Console.clear();
        SetConsolePrintHook(&CaptureConsole);
    }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        SetShaderAssetHooks(nullptr);
        s_ErrorShader = nullptr;
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        Shader::CleanupDefaultShader();
        Tesslar::InitializeGlobalMaximumLOD();
        SetGfxDevice(nullptr);
        GetGraphicsCaps().gles = m_SavedCaps;
    }

    // A shader asset as the player reads it: the packed text and the decompressed blob.
    Shader& Load(const std::filesystem::path& source)
    {
        PackedShader packed;
        std::string error;
        EXPECT_TRUE(PackShaderSource(Read(source), packed, error)) << source << ": " << error;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.resize_uninitialized(packed.decompressedSize);
        const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.subProgramBlob.data()),
            reinterpret_cast<char*>(blob.data()), int(packed.subProgramBlob.size()), int(blob.size()));
        EXPECT_EQ(int(packed.decompressedSize), size) << source;
        Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        shader->SetSubProgramBlob(blob);
        shader->SetScript(EngineString(packed.script.c_str(), packed.script.size()));
        return *shader;
    }

    RecordingGfxDevice m_Device{kGfxRendererOpenGLES3x};
    GraphicsCapsGLES m_SavedCaps;
    std::vector<Shader*> m_Shaders;
};
}

TEST_F(BuiltinShaderTest, EveryDataShaderPacksParsesAndBuildsWithoutMessages)
{
    const std::filesystem::path folder = DataShadersFolder();
    ASSERT_FALSE(folder.empty());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().extension() != ".shader")
            continue;
        LogCapture log;
        Shader& shader = Load(entry.path());
        EXPECT_NE(nullptr, shader.GetParsedShader()) << entry.path();
        EXPECT_TRUE(shader.IsSupported()) << entry.path();
        EXPECT_EQ(0u, log.Count()) << entry.path();
        ++count;
    }
    // The eight built-in shaders (the halo, flare, text, blit-copy and
    // GUI-texture ones among them), the two unlit colour shaders materials
    // use, the unlit textured shader, the particles' vertex-colour shader and
    // its textured twin, and the widget kit's base shader, its three clip
    // variants and its depth shader, the screen-space shadows' collect
    // shader, the camera's depth-and-normals shader, the lights' shaders of
    // both deferred paths, the deferred reflections and depth-normals
    // combination, the reflection probes' cube blend, blur and copy, and the
    // real-time GI debug view's texture and UV-layout shaders, and the run's
    // world shader.
    EXPECT_EQ(33, count);
    EXPECT_EQ("", s_Console);
}

TEST_F(BuiltinShaderTest, TheErrorShaderIsTheDefaultAndItsPassSetsItsProgramThenTheFourStates)
{
    Shader& error = Load(DataShadersFolder() / "Internal-ErrorShader.shader");
    s_ErrorShader = &error;
    SetShaderAssetHooks(&kBuiltins);
    ASSERT_EQ(&error, Shader::GetDefault());
    EXPECT_EQ("Hidden/InternalErrorShader", std::string(error.GetName()));
    Tesslar::IntShader* runtime = error.GetParsedShader();
    ASSERT_NE(nullptr, runtime);
    EXPECT_EQ(runtime, Shader::GetDefaultParsedShader());

    m_Device.calls.clear();
    Tesslar::Pass& pass = *runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(0);
    pass.ApplyPass(0, runtime->GetDefaultProperties(), GetShaderPassContext(), &error);
    const std::vector<std::string> expected = {
        "SetShadersThreadable", "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState(0)"};
    EXPECT_EQ(expected, m_Device.calls);
    const RecordingGpuProgram* vertex = static_cast<const RecordingGpuProgram*>(m_Device.lastPrograms[1]);
    ASSERT_NE(nullptr, vertex);
    EXPECT_EQ(4, vertex->programType);
    EXPECT_NE(std::string::npos, vertex->source.find("gl_Position")) << vertex->source;
}

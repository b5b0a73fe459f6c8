/*
 * Parses the built-in shader sources in the KEMRA_DATA_SHADERS folder and checks what the parser
 * makes of them. The fixture finds and reads the files; the inherited Parse turns the text into a
 * shader tree and leaves its messages in m_Errors. One test sweeps the folder for both OpenGL ES
 * renderers, choosing the matching prefix before each parse. The others check that files exist or
 * pin down the state and translated code of a single shader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Runtime/Shaders/ShaderParseTestSupport.h"
#include "Tests/Support/SourceTree.h"

using namespace Tesslar;

namespace
{
class DataShadersTest : public ShaderParseTest::ParserTest
{
protected:
    // Looks at the folder itself, not at subfolders, and in whatever order the file system gives,
    // so no test may rely on the order of the result. The iterator throws if the folder can't be
    // opened.
    static std::vector<std::filesystem::path> ShaderFiles()
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(KEMRA_DATA_SHADERS))
        {
            if (entry.path().extension() == ".shader")
                files.push_back(entry.path());
        }
        return files;
    }

    // Binary mode hands the parser the line endings exactly as stored. A file that can't be opened
    // gives an empty string here, so the failure shows up only in the checks after Parse.
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

TEST_F(DataShadersTest, TheBuiltInShadersAreThere)
{
    const std::filesystem::path folder(KEMRA_DATA_SHADERS);
    EXPECT_TRUE(std::filesystem::exists(folder / "Internal-ErrorShader.shader"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Internal-Clear.shader"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Internal-Colored.shader"));
}

// Each file parses without a message, and on either OpenGL ES kind every pass
// keeps one vertex sub-program (holding both stages) and one empty fragment
// sub-program; more vertex sub-programs are keyword variants. The two
// deferred lighting shaders serve only the ES 3 device (they read the
// resolved depth texture, and deferred shading draws into four targets).
TEST_F(DataShadersTest, EveryShaderParsesCleanlyForBothPlatforms)
{
    // Renderer, prefix and marker belong together. The marker is the declaration of the vertex
    // position input, which is spelled with "attribute" in ES 2 code and with "in" in ES 3 code,
    // so finding it proves that the text was made for the right platform.
    const struct
    {
        int renderer;
        const char* prefix;
        const char* stageMarker;
    } platforms[] = {
        {kGfxRendererOpenGLES20, "gles ", "attribute vec4 _glesVertex"},
        {kGfxRendererOpenGLES3x, "gles3 ", "in highp vec4 in_POSITION0"},
    };
    const std::vector<std::filesystem::path> files = ShaderFiles();
    // With an empty list the loops below would run zero times and the test would pass without
    // checking a single shader.
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& path : files)
    {
        for (const auto& platform : platforms)
        {
            if (IsOpenGLES3OnlyDataShader(path) && platform.renderer != kGfxRendererOpenGLES3x)
                continue;
            UsePrefix(platform.prefix);
            ShaderParseTest::ShaderPtr shader = Parse(Read(path), platform.renderer);
            // A null shader has to end the test, because the lines below dereference it. Messages
            // alone are only an EXPECT, so the structure of the tree is still checked and
            // reported.
            ASSERT_NE(nullptr, shader) << path << ShaderParseTest::ListMessages(m_Errors);
            EXPECT_TRUE(m_Errors.GetErrors().empty()) << path << ShaderParseTest::ListMessages(m_Errors);
            ASSERT_FALSE(shader->subShaders.empty()) << path;
            for (const ParserSubShader* subShader : shader->subShaders)
            {
                for (size_t index = 0; index < subShader->passes.size(); ++index)
                {
                    const ParserPass* pass = static_cast<const ParserPass*>(subShader->passes[index]);
                    // The cast above is unchecked, so the kind is asserted before the programs of
                    // the pass are read.
                    ASSERT_EQ(kPassNormal, pass->kind) << path;
                    ASSERT_NE(nullptr, pass->programs[kProgramStageVertex]) << path << " pass " << index;
                    const auto& variants = pass->programs[kProgramStageVertex]->subPrograms;
                    ASSERT_FALSE(variants.empty()) << path;
                    for (size_t v = 0; v < variants.size(); ++v)
                    {
                        const ParserByteArray& code = variants[v]->code;
                        // The code is a byte array, so its length comes from the range and not
                        // from a terminator.
                        const std::string text(code.begin(), code.end());
                        EXPECT_NE(std::string::npos, text.find("#ifdef VERTEX")) << path;
                        EXPECT_NE(std::string::npos, text.find("#ifdef FRAGMENT")) << path;
                        EXPECT_NE(std::string::npos, text.find(platform.stageMarker)) << path << " " << platform.prefix;
                        // Compares two conditions: variant 0 must have no keywords and each later
                        // one at least one. A variant 2 with a keyword count of 0 gives false ==
                        // true and fails.
                        EXPECT_EQ(v == 0, variants[v]->keywords.Count() == 0) << path << " variant " << v;
                    }
                    ASSERT_NE(nullptr, pass->programs[kProgramStageFragment]) << path;
                    ASSERT_EQ(1u, pass->programs[kProgramStageFragment]->subPrograms.size()) << path;
                    EXPECT_TRUE(pass->programs[kProgramStageFragment]->subPrograms[0]->code.empty()) << path;
                }
            }
        }
    }
}

TEST_F(DataShadersTest, ErrorShaderIsOneMagentaPass)
{
    UsePrefix("gles3 ");
    ShaderParseTest::ShaderPtr shader =
        Parse(Read(std::filesystem::path(KEMRA_DATA_SHADERS) / "Internal-ErrorShader.shader"), kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(1u, shader->subShaders.size());
    ASSERT_EQ(1u, shader->subShaders[0]->passes.size());
    const ParserByteArray& code = FirstPass(shader.get())->programs[kProgramStageVertex]->subPrograms[0]->code;
    // The colour is matched as literal text, so the same magenta written in another form would
    // fail here too.
    EXPECT_NE(std::string::npos, std::string(code.begin(), code.end()).find("vec4(1.0, 0.0, 1.0, 1.0)"));
    EXPECT_TRUE(shader->fallbackOff);
}

// The pass index is a set of bits: 1 turns on the colour mask, 2 the depth write and 4 the stencil
// operation. For f = 5 the test expects colorMask 15, zWrite 0 and passOp 2. Depth test, culling
// and stencil comparison are the same in all eight passes.
TEST_F(DataShadersTest, ClearShaderPassesFollowTheClearFlags)
{
    // Only render state is read below, not translated code, so no prefix is chosen and Parse uses
    // its default renderer.
    ShaderParseTest::ShaderPtr shader =
        Parse(Read(std::filesystem::path(KEMRA_DATA_SHADERS) / "Internal-Clear.shader"));
    ASSERT_NE(nullptr, shader) << ShaderParseTest::ListMessages(m_Errors);
    ASSERT_EQ(1u, shader->subShaders.size());
    ASSERT_EQ(8u, shader->subShaders[0]->passes.size());
    for (size_t f = 0; f < 8; ++f)
    {
        const ParserState& state = FirstPass(shader.get(), 0, f)->state;
        EXPECT_FLOAT_EQ(8.0f, state.zTest.value) << f;
        EXPECT_FLOAT_EQ(0.0f, state.cull.value) << f;
        EXPECT_FLOAT_EQ((f & 1) ? 15.0f : 0.0f, state.colorMask.value) << f;
        EXPECT_FLOAT_EQ((f & 2) ? 1.0f : 0.0f, state.zWrite.value) << f;
        const ParserStencilFace& face = state.stencil[kStencilFaceBoth];
        EXPECT_FLOAT_EQ((f & 4) ? 2.0f : 0.0f, face.passOp.value) << f;
        EXPECT_FLOAT_EQ(8.0f, face.compareFunc.value) << f;
    }
}

// The colour shader draws both faces without writing depth, blending
// "_Color" over what is there.
TEST_F(DataShadersTest, ColoredShaderIsOneBlendedPassOfItsColourProperty)
{
    UsePrefix("gles3 ");
    ShaderParseTest::ShaderPtr shader =
        Parse(Read(std::filesystem::path(KEMRA_DATA_SHADERS) / "Internal-Colored.shader"), kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, shader) << ShaderParseTest::ListMessages(m_Errors);
    ASSERT_EQ(1u, shader->subShaders.size());
    ASSERT_EQ(1u, shader->subShaders[0]->passes.size());
    const ParserState& state = FirstPass(shader.get())->state;
    EXPECT_FLOAT_EQ(0.0f, state.cull.value);
    EXPECT_FLOAT_EQ(0.0f, state.zWrite.value);
    const ParserByteArray& code = FirstPass(shader.get())->programs[kProgramStageVertex]->subPrograms[0]->code;
    // The semicolon right after _Color matters: a factor multiplied onto the property would change
    // this text and fail the check.
    EXPECT_NE(std::string::npos, std::string(code.begin(), code.end()).find("SV_Target0 = _Color;"));
    EXPECT_TRUE(shader->fallbackOff);
}
}

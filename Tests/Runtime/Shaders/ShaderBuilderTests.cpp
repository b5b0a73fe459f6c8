/*
 * Builds runtime shaders from shader text and checks the passes, states, programs and messages
 * that result. A test passes text and a list of program codes to Build, which packs the codes into
 * a blob, gives it to the shader asset and then parses; programs in the text refer to the codes by
 * index. Problems show up in the shared error list or in the log, and a null result means that
 * nothing usable was built. The device and its capabilities are global, so they are set before a
 * build and put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
void Append32(dynamic_array<uint8_t>& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(p[i]);
}

// A sub-program blob of entries of program type 5 with the given codes.
dynamic_array<uint8_t> Blob(const std::vector<std::string>& codes)
{
    // The entries are serialised first because the table in front of them needs their sizes. With
    // two entries the table takes 4 + 8 * 2 = 20 bytes, so the first entry starts at 20 and the
    // second at 20 plus the first one's size.
    std::vector<Tesslar::ParserByteArray> entries;
    for (const std::string& code : codes)
    {
        Tesslar::ParserByteArray entry;
        Tesslar::WriteSubProgramBlob(5, Tesslar::ParserStringList(), reinterpret_cast<const uint8_t*>(code.data()),
            code.size(), entry);
        entries.push_back(entry);
    }
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    Append32(blob, uint32_t(entries.size()));
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& entry : entries)
    {
        Append32(blob, offset);
        Append32(blob, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const auto& entry : entries)
        for (uint8_t byte : entry)
            blob.push_back(byte);
    return blob;
}

// Keeps one shader asset and the latest build result, both released in TearDown while the device
// is still installed.
class ShaderBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_Shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        KEMRA_DELETE(m_Built, kMemShader);
        DeleteObject(m_Shader);
        SetGfxDevice(nullptr);
    }
    // The blob has to be on the asset before parsing, since the first variants' programs are
    // created during the build. Each call deletes the previous result, so a pointer from an
    // earlier Build must not be used after the next one. Without codes the blob is just a count of
    // 0.
    Tesslar::IntShader* Build(const std::string& text, const std::vector<std::string>& codes = {})
    {
        m_Shader->SetSubProgramBlob(Blob(codes));
        KEMRA_DELETE(m_Built, kMemShader);
        m_Built = Tesslar::ParseAndBuildShader(text.c_str(), m_Shader->GetDependencies(), false,
            int(GetGfxDevice().GetRenderer()), m_Shader, m_Errors);
        return m_Built;
    }
    // Compares the contents of the whole message; a part of it does not match.
    bool HasMessage(const std::string& message) const
    {
        for (const Tesslar::ShaderError& error : m_Errors.GetErrors())
            if (error.message.c_str() == message)
                return true;
        return false;
    }

    ShaderTestDevice m_Device{kGfxRendererNull};
    Shader* m_Shader = nullptr;
    Tesslar::IntShader* m_Built = nullptr;
    Tesslar::ShaderErrors m_Errors;
};

// The vertex program takes blob entry 0 and the fragment program entry 1, so the codes given to
// Build must come in that order.
const char* const kTwoPrograms =
    "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } }";
}

TEST_F(ShaderBuilderTest, DeferredPassesStayWhereTheDeviceDrawsDeferredShading)
{
    const std::string text = std::string("Shader \"Deferred\" { SubShader { ") +
        "Pass { Tags { \"LightMode\" = \"ForwardBase\" } " + kTwoPrograms + " } " +
        "Pass { Tags { \"LightMode\" = \"Deferred\" } " + kTwoPrograms + " } } }";
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasDeferredShading;
    for (bool deferred : {false, true})
    {
        // Passes are kept or dropped during the build, so the flag has to be set before it.
        caps.hasDeferredShading = deferred;
        Tesslar::IntShader* built = Build(text, {"vertex code", "fragment code"});
        ASSERT_NE(nullptr, built);
        ASSERT_EQ(1, built->GetSubShaderCount());
        // The forward pass survives either way; only the deferred one depends on the flag.
        EXPECT_EQ(deferred ? 2 : 1, built->GetSubShader(0).GetPassCount()) << deferred;
    }
    caps.hasDeferredShading = saved;
}

TEST_F(ShaderBuilderTest, PassesGetTheirStatesTagsAndProgramsFromTheBlob)
{
    const std::string text = std::string("Shader \"Built\" { Properties { _Color (\"c\", Color) = (1, 0, 1, 1) } ") +
        "SubShader { LOD 200 Tags { \"Queue\" = \"Transparent+1\" } " +
        "Pass { Name \"Base\" ZTest Always Cull Front " + kTwoPrograms + " } " +
        "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1 " + kTwoPrograms + " } " +
        "Pass { Tags { \"LightMode\" = \"Deferred\" } " + kTwoPrograms + " } " +
        "Pass { Lighting On " + kTwoPrograms + " } } }";
    Tesslar::IntShader* built = Build(text, {"vertex code", "fragment code"});
    ASSERT_NE(nullptr, built) << (m_Errors.GetErrors().empty() ? "" : m_Errors.GetErrors().begin()->message.c_str());
    ASSERT_EQ(1, built->GetSubShaderCount());
    Tesslar::SubShader& subShader = built->GetSubShader(0);
    EXPECT_EQ(200, subShader.GetLOD());
    // The deferred pass is dropped.
    ASSERT_EQ(3, subShader.GetPassCount());
    Tesslar::Pass& base = *subShader.GetPass(0);
    // Pass names are stored in upper case, which is why a UsePass in these tests asks for BASE.
    EXPECT_EQ("BASE", std::string(base.GetName().c_str()));
    // The keywords become numbers in the state: ZTest Always is 8, Cull Front is 1.
    EXPECT_EQ(8.0f, base.GetState().zTest.value);
    EXPECT_EQ(1.0f, base.GetState().cull.value);
    ASSERT_NE(nullptr, base.GetState().programs[1]);
    ASSERT_EQ(1, base.GetState().programs[1]->GetSubProgramCount());
    // The first variant's program was made at once, from the blob's code.
    const Tesslar::SubProgram* vertex = base.GetState().programs[1]->GetSubProgram(0);
    ASSERT_NE(nullptr, vertex->GetGpuProgram());
    // The cast relies on the test device creating RecordingGpuProgram objects, which keep the
    // source they were given.
    EXPECT_EQ("vertex code", static_cast<const RecordingGpuProgram*>(vertex->GetGpuProgram())->source);
    EXPECT_EQ(1u, base.GetState().stateVariants.size());
    // Selection (the shader's post-load) derives the rest.
    built->SelectActiveSubShader();
    // A shadow caster's unit offsets are dropped.
    EXPECT_EQ(0.0f, subShader.GetPass(1)->GetState().offsetUnits.value);
    // The text asked for Offset 1, 1, so both zeros come from the shadow caster rule and not from
    // a default.
    EXPECT_EQ(0.0f, subShader.GetPass(1)->GetState().offsetFactor.value);
    EXPECT_EQ(1, subShader.GetShadowCasterPassIndex());
    // Lighting without a light mode is vertex lighting.
    EXPECT_EQ(3, subShader.GetPass(2)->GetTag(0));
    // The Transparent queue is 3000, and the +1 in the tag is added to it.
    EXPECT_EQ(3001, built->GetQueue());
    FastPropertyName color;
    color.Init("_Color");
    ASSERT_NE(nullptr, built->GetDefaultProperties());
    // A colour property is kept among the vectors; an index of 0 or more means it was found.
    EXPECT_GE(built->GetDefaultProperties()->FindPropertyIndex(color.index, ShaderPropertySheet::kVector), 0);
}

TEST_F(ShaderBuilderTest, AMissingBlobEntryIsLoggedAndTheVariantBuiltFromItsOwnCode)
{
    m_Shader->SetName("Blobless");
    const std::string text = std::string("Shader \"Missing\" { SubShader { Pass { ") + kTwoPrograms + " } } }";
    LogCapture log;
    // With a single code, entry 1 for the fragment program is absent. The build still succeeds and
    // that program keeps its one variant.
    Tesslar::IntShader* built = Build(text, {"only one"});
    ASSERT_NE(nullptr, built);
    // The log names the asset, Blobless, and not the name in the text, Missing.
    EXPECT_TRUE(log.Contains("Failed to find expected binary shader data in 'Blobless'."));
    EXPECT_EQ(1, built->GetSubShader(0).GetPass(0)->GetState().programs[2]->GetSubProgramCount());
}

TEST_F(ShaderBuilderTest, UsePassProblems)
{
    // No slash: an error, and the subshader keeps its other passes.
    Tesslar::IntShader* built = Build(std::string("Shader \"U\" { SubShader { UsePass \"NoSlash\" Pass { ") +
        kTwoPrograms + " } } }", {"v", "f"});
    ASSERT_NE(nullptr, built);
    EXPECT_EQ(1, built->GetSubShader(0).GetPassCount());
    EXPECT_TRUE(HasMessage("UsePass: unable to separate shader/passname part in 'NoSlash'"));

    // An unknown shader drops the subshader; with Fallback Off nothing more is said.
    EXPECT_EQ(nullptr, Build("Shader \"U\" { SubShader { UsePass \"Unknown/BASE\" } Fallback Off }"));
    // This must be checked before the builds below, which are the ones expected to report an
    // unsupported shader.
    EXPECT_FALSE(HasMessage("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    // A shader made at run time is told so; without an asset (or from a file) the device is blamed.
    EXPECT_EQ(nullptr, Build("Shader \"U\" { SubShader { UsePass \"Unknown/BASE\" } }"));
    EXPECT_TRUE(HasMessage("Shader is not supported. Are you creating a fixed function shader using Material(string) "
                           "constructor?"));
    // Build always passes the fixture's asset, so the case without one calls the builder directly,
    // with an empty dependency list.
    ShaderDependencyList none(kMemShader);
    EXPECT_EQ(nullptr, Tesslar::ParseAndBuildShader("Shader \"U\" { SubShader { UsePass \"Unknown/BASE\" } }", none,
                           false, 4, nullptr, m_Errors));
    EXPECT_TRUE(HasMessage("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
}

TEST_F(ShaderBuilderTest, AFallbackToItselfIsRefused)
{
    Tesslar::IntShader* built =
        Build(std::string("Shader \"Self\" { SubShader { Pass { ") + kTwoPrograms + " } } Fallback \"Self\" }", {"v", "f"});
    // Only the fallback is given up: the shader is built and its fallback name is left empty.
    ASSERT_NE(nullptr, built);
    EXPECT_TRUE(built->GetFallbackName().empty());
    EXPECT_TRUE(HasMessage("can't fallback to the same shader name 'Self'"));
}

TEST_F(ShaderBuilderTest, ATextThatDoesNotParseBuildsNothing)
{
    // A subshader without any pass is enough to make the parse fail.
    EXPECT_EQ(nullptr, Build("Shader \"Broken\" { SubShader { } }"));
    EXPECT_TRUE(m_Errors.HasErrors());
}

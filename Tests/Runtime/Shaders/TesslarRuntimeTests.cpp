/*
 * Checks the choices a parsed shader makes among its subshaders: which is active under the LOD
 * limits, which serves each render path, and which draw queue and tags result. Subshaders are
 * assembled by hand from test passes, then SelectActiveSubShader or ValidatePasses derives the
 * results from LODs, light modes and tags, so those inputs have to be in place before the call.
 * Most tests use a null renderer, since nothing needs compiling. The reselection test installs a
 * GLES device instead, because it needs a variant to be rejected at draw time.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A subshader of LOD `lod` whose passes have the given light modes.
Tesslar::SubShader* MakeSubShader(int lod, std::initializer_list<int> lightModes)
{
    // The caller owns the result until it is added to a shader; tests that keep it to themselves
    // delete it.
    Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    subShader->SetLOD(lod);
    for (int lightMode : lightModes)
        subShader->AddPass(MakeTestPass(lightMode, "lod" + std::to_string(lod)));
    return subShader;
}

// A pass with a light-mode tag (nullptr: none), supported or not.
Tesslar::Pass* MakeTaggedPass(const char* lightMode, bool supported)
{
    // The unsupported kind is a bare pass with no programs. The supported kind starts with light
    // mode 0, so any other mode seen after validation was derived from the tag in slot 0.
    Tesslar::Pass* pass = supported ? MakeTestPass(0, lightMode != nullptr ? lightMode : "untagged")
                                    : KEMRA_NEW(Tesslar::Pass, kMemShader)(Tesslar::Pass::kNormal);
    if (lightMode != nullptr)
        pass->GetTags()[0] = GetShaderTagID(lightMode);
    return pass;
}

class TesslarRuntimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // The global limit is static and outlives a test, so it is lifted both before and after
        // each one.
        Shader::SetGlobalMaximumLOD(INT_MAX);
    }
    void TearDown() override
    {
        Shader::SetGlobalMaximumLOD(INT_MAX);
        SetGfxDevice(nullptr);
    }
    ShaderTestDevice m_Device{kGfxRendererNull};
};
}

TEST(QueueNameTests, NamesWithOptionalOffsets)
{
    // The queue is the named base plus a signed offset, with letter case ignored:
    // "TRANSPARENT-100" is 3000 - 100 = 2900. Characters after the digits are ignored, so
    // "Geometry+5xyz" is 2005, but a sign without digits, a bare number or a cut-off name fails.
    const struct
    {
        const char* text;
        bool ok;
        int queue;
    } cases[] = {
        {"Transparent+1", true, 3001}, {"TRANSPARENT+1", true, 3001}, {"transparent+1", true, 3001},
        {"GEOMETRY+1", true, 2001}, {"TRANSPARENT-100", true, 2900}, {"overlay", true, 4000},
        {"Background", true, 1000}, {"AlphaTest", true, 2450}, {"Geometry+5xyz", true, 2005},
        {"2500", false, -7}, {"GEOMETRY+", false, -7}, {"", false, -7}, {"Geometr", false, -7},
    };
    for (const auto& c : cases)
    {
        // No case yields -7, so finding it afterwards shows that a failed parse leaves the output
        // untouched.
        int queue = -7;
        EXPECT_EQ(c.ok, Tesslar::ParseQueueName(c.text, queue)) << c.text;
        EXPECT_EQ(c.queue, queue) << c.text;
    }
}

TEST_F(TesslarRuntimeTest, TheActiveSubShaderIsTheFirstWithinTheLODLimit)
{
    Tesslar::IntShader shader;
    shader.AddSubShader(MakeSubShader(300, {0}));
    shader.AddSubShader(MakeSubShader(200, {0}));
    shader.AddSubShader(MakeSubShader(100, {0}));
    // An own limit of -1 means none is set. Under 250 the LOD 300 subshader is too high and 200 at
    // index 1 is taken; an own limit of 150 moves the choice on to 100 at index 2. Under 50
    // nothing fits, and index 0 is used instead of none.
    const struct
    {
        int global;
        int own;
        int active;
    } cases[] = {{250, -1, 1}, {250, 150, 2}, {50, -1, 0}, {INT_MAX, -1, 0}};
    for (const auto& c : cases)
    {
        Shader::SetGlobalMaximumLOD(c.global);
        shader.SetMaximumLOD(c.own);
        shader.SelectActiveSubShader();
        EXPECT_EQ(c.active, shader.GetActiveSubShaderIndex()) << c.global << " " << c.own;
    }
}

TEST_F(TesslarRuntimeTest, RenderPathsGoToTheFirstSubShaderServingThemUnlessASimplerOneComesFirst)
{
    // Light modes: 4 forward base (group 2), 10 deferred (group 4), 1 vertex (group 0).
    const struct
    {
        std::vector<int> lightModes;  // one pass per subshader
        // Indexed by path group; -1 means that no subshader serves the group. With {4, 10} the
        // forward subshader stands first, so the deferred one behind it is never offered and group
        // 4 stays -1. With {10, 4} the richer one leads and both groups are served.
        int paths[5];
    } cases[] = {
        {{4, 10}, {-1, -1, 0, -1, -1}},
        {{10, 4}, {-1, -1, 1, -1, 0}},
        {{1, 4}, {0, -1, -1, -1, -1}},
        {{0}, {0, -1, 0, -1, -1}},  // only unlit passes: mask 5
    };
    for (const auto& c : cases)
    {
        Tesslar::IntShader shader;
        for (int lightMode : c.lightModes)
            shader.AddSubShader(MakeSubShader(100, {lightMode}));
        shader.SelectActiveSubShader();
        for (int group = 0; group < 5; ++group)
            EXPECT_EQ(c.paths[group], shader.GetSubShaderForPath(group)) << c.lightModes[0] << " group " << group;
    }
    // Mask 5 is bits 0 and 2, so an unlit subshader serves groups 0 and 2, which is why both
    // entries of the last case above are 0.
    Tesslar::SubShader unlit;
    unlit.AddPass(MakeTestPass(0, "unlit"));
    unlit.ComputeDerivedInfo();
    EXPECT_EQ(5, unlit.GetRenderPathMask());
    EXPECT_FALSE(unlit.HasLitPasses());
}

TEST_F(TesslarRuntimeTest, QueueTagsAndAnUndefinedQueue)
{
    // Slot 7 holds the queue name. A value that does not parse, such as the bare number "2500", is
    // logged and the queue falls back to 2000.
    const struct
    {
        const char* value;
        int queue;
        bool logged;
    } cases[] = {{"Transparent+1", 3001, false}, {"Background", 1000, false}, {"2500", 2000, true}};
    for (const auto& c : cases)
    {
        Tesslar::IntShader shader;
        Tesslar::SubShader* subShader = MakeSubShader(100, {0});
        subShader->GetTags()[7] = GetShaderTagID(c.value);
        shader.AddSubShader(subShader);
        // Starts capturing just before the selection, which is the step that reads the tag and
        // reports a bad one.
        LogCapture log;
        shader.SelectActiveSubShader();
        EXPECT_EQ(c.queue, shader.GetQueue()) << c.value;
        EXPECT_EQ(c.logged, log.Contains(std::string("Undefined Queue: '") + c.value + "'")) << c.value;
    }
}

TEST_F(TesslarRuntimeTest, AnUnsupportedPassRemovesItsRenderPathOrWithoutALightModeTheSubShader)
{
    Tesslar::SetParseShaderName("Test/Validate");
    Tesslar::SubShader forward;
    // The failing FORWARDADD pass takes the supported FORWARDBASE pass with it, since both belong
    // to the forward path. The shadow caster is on no such path and survives, with light mode 8
    // taken from its tag.
    forward.AddPass(MakeTaggedPass("FORWARDBASE", true));
    forward.AddPass(MakeTaggedPass("FORWARDADD", false));
    forward.AddPass(MakeTaggedPass("ShadowCaster", true));
    ConsoleCapture console;
    EXPECT_TRUE(forward.ValidatePasses());
    ASSERT_EQ(1, forward.GetPassCount());
    EXPECT_EQ(8, forward.GetPass(0)->GetState().lightMode);

    // A failing pass without a light mode cannot be tied to one path, so it condemns the whole
    // subshader, supported passes included.
    Tesslar::SubShader untagged;
    untagged.AddPass(MakeTaggedPass("FORWARDBASE", true));
    untagged.AddPass(MakeTaggedPass(nullptr, false));
    EXPECT_FALSE(untagged.ValidatePasses());

    Tesslar::SubShader vertexLit;
    vertexLit.AddPass(MakeTaggedPass("Vertex", false));
    EXPECT_FALSE(vertexLit.ValidatePasses());

    // Once the forward path is removed nothing is left, so the subshader is refused and the
    // console names the shader set at the top of the test.
    Tesslar::SubShader alone;
    alone.AddPass(MakeTaggedPass("FORWARDBASE", false));
    EXPECT_FALSE(alone.ValidatePasses());
    EXPECT_NE(std::string::npos, console.Get().find("Unsupported: 'Test/Validate' - All passes removed\n"));
}

TEST_F(TesslarRuntimeTest, TagsAreReadFromTheActiveOrTheFirstSubShaderThatHasThem)
{
    Tesslar::IntShader shader;
    shader.AddSubShader(MakeSubShader(300, {0}));
    shader.AddSubShader(MakeSubShader(100, {0}));
    const int tag = GetShaderTagID("RuntimeTestTag");
    shader.GetSubShader(0).GetTags()[tag] = GetShaderTagID("first");
    // A limit of 200 makes index 1 active, while the tag sits on index 0. Asking for the active
    // subshader only gives -1; otherwise the search goes on to the first subshader that has the
    // tag.
    Shader::SetGlobalMaximumLOD(200);
    shader.SelectActiveSubShader();
    EXPECT_EQ(1, shader.GetActiveSubShaderIndex());
    EXPECT_EQ(-1, shader.GetTagValue(tag, true));
    EXPECT_EQ(GetShaderTagID("first"), shader.GetTagValue(tag, false));
}

TEST_F(TesslarRuntimeTest, SharedCopiesKeepThePassesAlive)
{
    Tesslar::SubShader* source = MakeSubShader(150, {0, 8});
    source->GetTags()[9] = GetShaderTagID("true");
    source->ComputeDerivedInfo();
    // The copy shares the passes and adds a reference to each, and it takes over the LOD. Derived
    // values are not carried over: shadows, path mask and queue stand at false, 0 and -1 although
    // the source had its own computed.
    Tesslar::SubShader* copy = Tesslar::SubShader::CopyShared(*source);
    EXPECT_EQ(2, copy->GetPass(0)->GetRefCount());
    EXPECT_EQ(150, copy->GetLOD());
    EXPECT_FALSE(copy->CastsShadows());
    EXPECT_EQ(0, copy->GetRenderPathMask());
    EXPECT_EQ(-1, copy->GetQueue());
    // Deleting the source drops one reference per pass, so the copy's passes live on with a count
    // of 1.
    KEMRA_DELETE(source, kMemShader);
    EXPECT_EQ(1, copy->GetPass(0)->GetRefCount());
    KEMRA_DELETE(copy, kMemShader);
}

// A subshader that fails at draw time is dropped at the next safe point and
// the choice is made again over what is left, so no index points past it.
TEST_F(TesslarRuntimeTest, ReselectionAfterADrawTimeFailureLeavesEveryIndexInRange)
{
    ShaderTestDevice gles(kGfxRendererOpenGLES3x);
    SetGfxDevice(&gles);
    const int savedLevel = GetGraphicsCaps().gles.apiLevel;
    GetGraphicsCaps().gles.apiLevel = 2;

    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    Tesslar::IntShader* runtime = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
    Tesslar::SubShader* failing = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    Tesslar::Pass* pass = KEMRA_NEW(Tesslar::Pass, kMemShader)(Tesslar::Pass::kNormal);
    pass->GetTags()[0] = GetShaderTagID("FORWARDBASE");
    SetTestStageProgram(pass->GetState(), 1, MakeTestProgram(1, {{ShaderKeywordSet(), "unsupported"}}));
    SetTestStageProgram(pass->GetState(), 2, MakeTestProgram(2, {{ShaderKeywordSet(), "fragment"}}));
    failing->AddPass(pass);
    failing->GetTags()[7] = GetShaderTagID("Overlay");
    runtime->AddSubShader(failing);
    runtime->AddSubShader(MakeSubShader(100, {0}));
    // Hands the runtime shader over and runs the selection, so the failing subshader is active
    // with its Overlay queue of 4000. From here on the shader owns it, and the test does not
    // delete it.
    shader->SetParsedShader(runtime);
    ASSERT_EQ(0, runtime->GetActiveSubShaderIndex());
    EXPECT_EQ(4000, runtime->GetQueue());

    // Applying the pass is what compiles the variant and finds it unsupported. The subshader is
    // not removed during the draw but in the processing call that follows.
    pass->ApplyPass(0, nullptr, GetShaderPassContext(), shader);
    Shader::ProcessPendingSubShaderSelection();
    ASSERT_EQ(1, runtime->GetSubShaderCount());
    // The fallback has moved from index 1 to 0, and the queue is now its default 2000 instead of
    // the 4000 of the dropped one.
    EXPECT_EQ(0, runtime->GetActiveSubShaderIndex());
    EXPECT_EQ(2000, runtime->GetQueue());
    for (int group = 0; group < 5; ++group)
        EXPECT_LT(runtime->GetSubShaderForPath(group), runtime->GetSubShaderCount()) << group;

    // With no subshader left the active index is 0 and no tag is read.
    Tesslar::IntShader empty;
    empty.SelectActiveSubShader();
    EXPECT_EQ(0, empty.GetActiveSubShaderIndex());
    EXPECT_EQ(-1, empty.GetTagValue(7, true));
    EXPECT_EQ(2000, empty.GetSubShaderQueue(0));

    // The shader goes while the GLES device is still installed; the fixture's device is then put
    // back before the local one leaves scope.
    DeleteObject(shader);
    GetGraphicsCaps().gles.apiLevel = savedLevel;
    SetGfxDevice(&m_Device);
}

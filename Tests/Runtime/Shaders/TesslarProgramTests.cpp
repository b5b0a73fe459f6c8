/*
 * Checks how a shader program picks, builds and remembers the variant for a requested keyword set,
 * and how a whole shader state reacts when variants fail. Programs are made from pairs of keyword
 * set and source text; the test device records the text, counts the programs it creates and
 * refuses sources marked "unsupported" unless it poses as the null renderer. A lookup finds the
 * best match, creates its GPU program, and then either caches the answer or lists the set as
 * unsupported, which bars it from later matches. The state tests repeat that cycle through
 * PrepareProgramVariants until a variant works, none is left or the retries run out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Runtime/Shaders/TesslarProgram.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Takes raw words instead of keyword numbers, so a hash case can change one word and hold the
// other three still.
ShaderKeywordSet Set(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    ShaderKeywordSet set;
    set.words[0] = w0;
    set.words[1] = w1;
    set.words[2] = w2;
    set.words[3] = w3;
    return set;
}

// The cast holds only for programs created by the test device, which are RecordingGpuProgram
// objects. The returned text belongs to that program and is valid no longer than it is. A null
// subprogram reads as "none", so a failed match shows as a string mismatch instead of a crash.
const char* Code(const Tesslar::SubProgram* sub)
{
    return sub != nullptr ? reinterpret_cast<const RecordingGpuProgram*>(sub->GetGpuProgram())->source.c_str() : "none";
}

class TesslarProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Graphics caps are shared by the whole process, so the old level is kept here and put
        // back in TearDown.
        m_SavedLevel = GetGraphicsCaps().gles.apiLevel;
        GetGraphicsCaps().gles.apiLevel = 2;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Programs are released while a device is still installed, before it is set to null.
        for (Tesslar::Program* program : m_Programs)
            program->Release(kMemShader);
        SetGfxDevice(nullptr);
        GetGraphicsCaps().gles.apiLevel = m_SavedLevel;
    }
    // The fixture keeps the reference and drops it in TearDown, so a test must not release the
    // program it gets back.
    Tesslar::Program& Make(std::initializer_list<std::pair<ShaderKeywordSet, std::string>> variants)
    {
        m_Programs.push_back(MakeTestProgram(1, variants));
        return *m_Programs.back();
    }

    ShaderTestDevice m_Device{kGfxRendererOpenGLES3x};
    std::vector<Tesslar::Program*> m_Programs;
    int m_SavedLevel = 0;
};
}

TEST(VariantCacheTests, TheHashMixesOnlyTheFirstTwoWords)
{
    // The last case differs from the first only in words 2 and 3 and has the same hash, so such
    // sets land in one bucket and equality has to tell them apart.
    const struct
    {
        ShaderKeywordSet set;
        uint32_t hash;
    } cases[] = {
        {Set(0, 0, 0, 0), 0x069D16A1u},
        {Set(1, 0, 0, 0), 0x069F26C2u},
        {Set(0x40, 0, 0, 0), 0x07210E82u},
        {Set(0, 1, 0, 0), 0x48A136A1u},
        {Set(0, 0, 7, 9), 0x069D16A1u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, uint32_t(Tesslar::KeywordSetHash()(c.set))) << std::hex << c.hash;
}

TEST_F(TesslarProgramTest, TheBestVariantWeighsExtraKeywordsSixteenTimesAndTheFirstWinsTies)
{
    // Worked in units of one missing keyword, the first case wants {1, 2}: the empty set misses
    // two and scores 2, {1} misses one and scores 1, {1, 2, 3} has one extra and scores 16. The
    // lowest score wins, hence index 1.
    const ShaderKeywordSet a = TestKeywords({1}), ab = TestKeywords({1, 2}), abc = TestKeywords({1, 2, 3});
    const struct
    {
        const char* name;
        std::vector<ShaderKeywordSet> variants;
        ShaderKeywordSet wanted;
        int best;
    } cases[] = {
        {"fewer wanted beats extras", {ShaderKeywordSet(), a, abc}, ab, 1},
        {"none extra beats one extra", {a, ShaderKeywordSet()}, ShaderKeywordSet(), 1},
        {"an extra still beats nothing", {a}, ShaderKeywordSet(), 0},
        {"equal sets: the first", {a, a}, a, 0},
        {"no variants", {}, a, -1},
    };
    for (const auto& c : cases)
    {
        Tesslar::Program program(int(c.variants.size()), 1);
        for (const ShaderKeywordSet& keywords : c.variants)
        {
            // Matching looks at keywords alone, so these subprograms carry no code. The test never
            // deletes them; they belong to the program once added.
            Tesslar::SubProgram* sub = KEMRA_NEW(Tesslar::SubProgram, kMemShader)(4, nullptr, 0, nullptr);
            sub->SetKeywords(keywords);
            program.AddSubProgram(sub);
        }
        EXPECT_EQ(c.best, program.FindBestSubProgramIndex(c.wanted, Tesslar::Program::KeywordSets(kMemShader)))
            << c.name;
    }
    // Sets passed in the second argument are skipped even when they match exactly: without {1} the
    // empty set at index 1 is next best, and with both barred the answer is -1.
    Tesslar::Program excluded(2, 1);
    for (const ShaderKeywordSet& keywords : {a, ShaderKeywordSet()})
    {
        Tesslar::SubProgram* sub = KEMRA_NEW(Tesslar::SubProgram, kMemShader)(4, nullptr, 0, nullptr);
        sub->SetKeywords(keywords);
        excluded.AddSubProgram(sub);
    }
    Tesslar::Program::KeywordSets sets(kMemShader);
    sets.push_back(a);
    EXPECT_EQ(1, excluded.FindBestSubProgramIndex(a, sets));
    sets.push_back(ShaderKeywordSet());
    EXPECT_EQ(-1, excluded.FindBestSubProgramIndex(a, sets));
}

TEST_F(TesslarProgramTest, ChoicesAreCachedNullIncludedAndTheCodeIsFreedOnceTheProgramExists)
{
    Tesslar::Program& program = Make({{TestKeywords({1}), "one"}, {TestKeywords({2}), "two"}});
    ShaderKeywordSet used;
    int status = -1;
    // For {2, 5} the variant "two" lacks only keyword 5, while "one" lacks both and adds an extra.
    // The used set comes back as the variant's own {2}, not as the request.
    Tesslar::SubProgram* sub = program.GetMatchingSubProgram(TestKeywords({2, 5}), used, status);
    EXPECT_EQ(0, status);
    EXPECT_STREQ("two", Code(sub));
    EXPECT_EQ(TestKeywords({2}), used);
    EXPECT_TRUE(sub->GetCode().empty());
    EXPECT_EQ(1, m_Device.createdPrograms);
    // A cached answer sets the used keywords and the status as the first did.
    used = TestKeywords({7});
    status = -1;
    EXPECT_EQ(sub, program.GetMatchingSubProgram(TestKeywords({2, 5}), used, status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(TestKeywords({2}), used);
    EXPECT_EQ(1, m_Device.createdPrograms);
    EXPECT_EQ(1u, program.GetCachedVariantCount());

    // With no variants the answer is null, and the used set is then the requested one. The null is
    // cached like any other answer, so the second call must fill in the same results.
    Tesslar::Program empty(0, 1);
    empty.SetGpuProgramID(3);
    EXPECT_EQ(nullptr, empty.GetMatchingSubProgram(TestKeywords({1}), used, status));
    EXPECT_EQ(TestKeywords({1}), used);
    EXPECT_EQ(1u, empty.GetCachedVariantCount());
    used = TestKeywords({7});
    status = -1;
    EXPECT_EQ(nullptr, empty.GetMatchingSubProgram(TestKeywords({1}), used, status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(TestKeywords({1}), used);
}

TEST_F(TesslarProgramTest, AnUnsupportedVariantFailsOnceAndIsNeverChosenAgainForThatSet)
{
    Tesslar::Program& program = Make({{TestKeywords({1}), "unsupported double"}, {ShaderKeywordSet(), "plain"}});
    ShaderKeywordSet used;
    int status = 0;
    // The failing call still hands back the rejected subprogram, with status 2, so the caller can
    // tell what failed. Nothing is cached; instead {1} joins the unsupported sets, and the next
    // call falls to "plain", which merely lacks the keyword.
    Tesslar::SubProgram* sub = program.GetMatchingSubProgram(TestKeywords({1}), used, status);
    EXPECT_EQ(2, status);
    EXPECT_STREQ("unsupported double", Code(sub));
    EXPECT_EQ(0u, program.GetCachedVariantCount());
    ASSERT_EQ(1u, program.GetUnsupportedKeywordSets().size());
    for (int i = 0; i < 3; ++i)
    {
        sub = program.GetMatchingSubProgram(TestKeywords({1}), used, status);
        EXPECT_EQ(0, status);
        EXPECT_STREQ("plain", Code(sub));
    }
    // One creation for the rejected variant and one for "plain"; the last two rounds of the loop
    // come from the cache.
    EXPECT_EQ(2, m_Device.createdPrograms);
}

TEST_F(TesslarProgramTest, OnTheNullRendererNoVariantIsRejected)
{
    ShaderTestDevice none(kGfxRendererNull);
    SetGfxDevice(&none);
    Tesslar::Program& program = Make({{ShaderKeywordSet(), "unsupported"}});
    ShaderKeywordSet used;
    int status = 0;
    EXPECT_NE(nullptr, program.GetMatchingSubProgram(ShaderKeywordSet(), used, status));
    EXPECT_EQ(0, status);
    // Put back before the local device goes out of scope, so the global pointer does not outlive
    // it and TearDown works with the fixture's device.
    SetGfxDevice(&m_Device);
}

TEST_F(TesslarProgramTest, RemovingVariantsForgetsTheCacheAndMovesTheLastIntoTheGap)
{
    // Removing {1} from a, b, c, d goes: a leaves index 0 and d moves into it, giving d, b, c;
    // then c, now last, is dropped, leaving d, b. Indices held across a removal are therefore
    // stale.
    Tesslar::Program& program = Make({{TestKeywords({1}), "a"}, {TestKeywords({2}), "b"}, {TestKeywords({1}), "c"},
        {TestKeywords({3, 6}), "d"}});
    ShaderKeywordSet used;
    int status;
    // Fills the cache first, so that finding it empty after the removal means something.
    program.GetMatchingSubProgram(TestKeywords({3}), used, status);
    Tesslar::Program::KeywordSets sets(kMemShader);
    sets.push_back(TestKeywords({1}));
    program.RemoveSubProgramsWithKeywordSets(sets);
    EXPECT_EQ(0u, program.GetCachedVariantCount());
    ASSERT_EQ(2, program.GetSubProgramCount());
    EXPECT_EQ(TestKeywords({3, 6}), program.GetSubProgram(0)->GetKeywords());
    EXPECT_EQ(TestKeywords({2}), program.GetSubProgram(1)->GetKeywords());
    program.UpdateUsesShadowKeywords();
    EXPECT_TRUE(program.UsesShadowKeywords());
}

// A state whose only vertex variant fails retries its selection, prunes the
// variant, and then draws with nothing; the shader is queued for reselection.
TEST_F(TesslarProgramTest, WithoutAnErrorShaderAFailingPassDrawsNothingAndIsQueued)
{
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    Tesslar::ShaderState state;
    SetTestStageProgram(state, 1, MakeTestProgram(1, {{ShaderKeywordSet(), "unsupported"}}));
    SetTestStageProgram(state, 2, MakeTestProgram(2, {{ShaderKeywordSet(), "fragment"}}));
    ShaderPassContext context;
    Tesslar::SubProgram* out[6];
    LogCapture log;
    // The first draw meets the failing variant and prunes it; the second starts with no vertex
    // variant at all. Both must clear all six outputs, and the message about the error shader is
    // logged once for the two.
    for (int draw = 0; draw < 2; ++draw)
    {
        state.PrepareProgramVariants(shader, context, out);
        for (Tesslar::SubProgram* sub : out)
            EXPECT_EQ(nullptr, sub);
    }
    EXPECT_TRUE(state.programMissing);
    EXPECT_EQ(1u, log.CountContaining("The error shader cannot be loaded"));
    // Queued once per failing draw; a live shader with the default runtime shader is left alone.
    Shader::ProcessPendingSubShaderSelection();
    // Deleted only after the pending queue, which names this shader, has been processed.
    DeleteObject(shader);
}

TEST_F(TesslarProgramTest, TheTenthFailureStopsTheRetries)
{
    // Eleven variants that all fail: each attempt rejects one more.
    Tesslar::Program* vertex = KEMRA_NEW(Tesslar::Program, kMemShader)(11, 1);
    for (int i = 0; i < 11; ++i)
    {
        const std::string code = "unsupported " + std::to_string(i);
        Tesslar::SubProgram* sub = KEMRA_NEW(Tesslar::SubProgram, kMemShader)(
            4, reinterpret_cast<const uint8_t*>(code.data()), code.size(), nullptr);
        // Variant 0 has the empty set and the others get {41} to {50}. The sets must be distinct:
        // a rejection strikes out a whole set, so two variants sharing one would vanish in a
        // single attempt and upset the count of ten.
        sub->SetKeywords(i == 0 ? ShaderKeywordSet() : TestKeywords({i + 40}));
        vertex->AddSubProgram(sub);
    }
    Tesslar::ShaderState state;
    SetTestStageProgram(state, 1, vertex);
    SetTestStageProgram(state, 2, MakeTestProgram(2, {{ShaderKeywordSet(), "fragment"}}));
    ShaderPassContext context;
    Tesslar::SubProgram* out[6];
    state.PrepareProgramVariants(nullptr, context, out);
    // Ten attempts made ten vertex programs and no more; the fragment stage's
    // only set was marked unsupported with the failing ones, so nothing is
    // left for it either and the error shader (missing here) takes over.
    EXPECT_EQ(10, m_Device.createdPrograms);
    EXPECT_EQ(nullptr, out[2]);
    EXPECT_EQ(nullptr, out[1]);
    EXPECT_EQ(1, vertex->GetSubProgramCount());
    // The queue is static, so it is drained here to keep this test's entries from reaching a later
    // one.
    Shader::ProcessPendingSubShaderSelection();
}

TEST_F(TesslarProgramTest, AFragmentGLSLProgramWithoutAVertexProgramFallsToTheErrorShader)
{
    // The two states differ only in their fragment source. The GLSL one cannot run without a
    // vertex stage and yields nothing, yet programMissing stays false; the other is usable alone.
    Tesslar::ShaderState state;
    SetTestStageProgram(state, 2, MakeTestProgram(2, {{ShaderKeywordSet(), "glsl fragment"}}));
    ShaderPassContext context;
    Tesslar::SubProgram* out[6];
    state.PrepareProgramVariants(nullptr, context, out);
    EXPECT_EQ(nullptr, out[2]);
    EXPECT_FALSE(state.programMissing);

    Tesslar::ShaderState other;
    SetTestStageProgram(other, 2, MakeTestProgram(2, {{ShaderKeywordSet(), "fragment"}}));
    other.PrepareProgramVariants(nullptr, context, out);
    EXPECT_STREQ("fragment", Code(out[2]));
    Shader::ProcessPendingSubShaderSelection();
}

TEST_F(TesslarProgramTest, StagePrograms)
{
    Tesslar::ShaderState state;
    // A program with no variants is refused: the slot stays null and the state takes no reference,
    // so the test's own Release is the one that frees it.
    Tesslar::Program* unusable = KEMRA_NEW(Tesslar::Program, kMemShader)(0, 1);
    state.SetStageProgram(1, unusable);
    EXPECT_TRUE(state.programMissing);
    EXPECT_EQ(nullptr, state.programs[1]);
    unusable->Release(kMemShader);
    Tesslar::Program* shadow = MakeTestProgram(1, {{TestKeywords({7}), "shadow"}});
    state.SetStageProgram(1, shadow);
    // One reference is the test's and one the state's. The Release below gives up the test's share
    // only.
    EXPECT_EQ(2, shadow->GetRefCount());
    EXPECT_TRUE(state.UsesShadowKeywords());
    shadow->Release(kMemShader);
}

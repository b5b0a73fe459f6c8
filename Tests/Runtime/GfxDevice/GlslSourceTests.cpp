/*
 * Checks the text steps that GLSL source goes through before it is compiled, on strings alone and
 * without a GL context. ExtractDefineBlock cuts the blocks of one define out of a source, and
 * SplitGlslStages yields one text per stage, joined with the common rest. The fragment tests cover
 * where a precision line or a define is inserted, which depends on a small caps struct and on the
 * end of the leading directives. The expected strings are exact, so each newline in them counts.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/gles/GlslSourceGLES.h"

namespace
{
struct ExtractCase
{
    // Also becomes the test name once other characters are replaced, so names must stay distinct
    // after that.
    const char* name;
    const char* define;
    const char* source;
    // Blocks keep the newline after the define and the one before the end marker; several blocks
    // are joined in order.
    const char* block;
    // The source without the taken blocks. A newline right after an end marker goes with the
    // block, so A, block, B leaves "A\nB".
    const char* remaining;
};

// The define must match as a whole word, so VERTEXLIGHT_ON is no VERTEX. An inner #if is paired
// with its own #endif, and a block that is never closed stays in the remainder.
const ExtractCase kExtractCases[] = {
    {"no key", "VERTEX", "A\nB\n", "", "A\nB\n"},
    {"longer define skipped", "VERTEX", "#ifdef VERTEXLIGHT_ON\nx\n#endif\n#ifdef VERTEX\nv\n#endif\nB",
        "\nv\n", "#ifdef VERTEXLIGHT_ON\nx\n#endif\nB"},
    {"two blocks", "FRAGMENT", "A\n#ifdef FRAGMENT\nf\n#endif\nB\n#ifdef FRAGMENT\ng\n#endif\nC", "\nf\n\ng\n",
        "A\nB\nC"},
    {"inner conditional kept", "VERTEX", "#ifdef VERTEX\n#if X\ny\n#endif\nv\n#endif\nR", "\n#if X\ny\n#endif\nv\n",
        "R"},
    {"unclosed block not taken", "VERTEX", "#ifdef VERTEX\na\n#endif\nM\n#ifdef VERTEX\nb\n", "\na\n",
        "M\n#ifdef VERTEX\nb\n"},
    {"one line each", "VERTEX", "A\n#ifdef VERTEX\nv\n#endif\nB", "\nv\n", "A\nB"},
    {"end marker ends the text", "VERTEX", "#ifdef VERTEX\nv\n#endif", "\nv\n", ""},
    {"key at the very end", "VERTEX", "A\n#ifdef VERTEX", "", "A\n#ifdef VERTEX"},
    {"next block right after the end marker", "V", "#ifdef V\na\n#endif#ifdef V\nb\n#endif\nZ", "\na\n\nb\n", "Z"},
};

class ExtractDefineBlockTest : public ::testing::TestWithParam<ExtractCase>
{
};

TEST_P(ExtractDefineBlockTest, GivesBlockAndRemainder)
{
    const ExtractCase& c = GetParam();
    // Both outputs start with old text to show that they are replaced and not appended to.
    EngineString block = "stale";
    EngineString remaining = "stale";
    ExtractDefineBlock(block, EngineString(c.define), EngineString(c.source), &remaining);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(remaining, c.remaining);

    EngineString alone;
    // The remainder is optional: with null the block comes out the same.
    ExtractDefineBlock(alone, EngineString(c.define), EngineString(c.source), nullptr);
    EXPECT_EQ(alone, c.block);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDefineBlockTest, ::testing::ValuesIn(kExtractCases),
    [](const ::testing::TestParamInfo<ExtractCase>& info) {
        // Test names allow no spaces, so "no key" becomes no_key. The cast is needed because
        // isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(GlslStageSplit, CommonTextJoinsVertexAndFragment)
{
    const EngineString source = "uniform vec4 c;\n#ifdef VERTEX\nvoid main(){v();}\n#endif\n"
                                "#ifdef FRAGMENT\nvoid main(){f();}\n#endif\n";
    const GlslStageTextsGLES texts = SplitGlslStages(source);
    // Two newlines in a row: one ends the common text, the other opens the block. The newline at
    // the end is trimmed.
    EXPECT_EQ(texts.text[kGlslStageVertex], "uniform vec4 c;\n\nvoid main(){v();}");
    EXPECT_EQ(texts.text[kGlslStageFragment], "uniform vec4 c;\n\nvoid main(){f();}");
    EXPECT_EQ(texts.text[kGlslStageGeometry], "");
    EXPECT_EQ(texts.text[kGlslStageHull], "");
    EXPECT_EQ(texts.text[kGlslStageDomain], "");
    // Index 0 belongs to none of the stages checked above and stays empty.
    EXPECT_EQ(texts.text[0], "");
}

TEST(GlslStageSplit, ShortOptionalBlocksStayAsExtracted)
{
    // A two-character geometry body does not take the common text; a longer hull body does.
    const EngineString source = "C\n#ifdef GEOMETRY\n\n#endif\n#ifdef HULL\nhull\n#endif\n";
    const GlslStageTextsGLES texts = SplitGlslStages(source);
    EXPECT_EQ(texts.text[kGlslStageGeometry], "");
    EXPECT_EQ(texts.text[kGlslStageHull], "C\n\nhull");
    // The vertex text takes the common part even though the source has no vertex block.
    EXPECT_EQ(texts.text[kGlslStageVertex], "C");
}

TEST(GlslFragmentPatch, InsertsOnePrecisionLineAfterLeadingDirectives)
{
    // The members are the level, whether highp is chosen over mediump, and the flag that the
    // Adreno rule reads.
    const GlslPatchCapsGLES caps = {2, false, false};
    const EngineString text = "#version 300 es\n#extension GL_EXT_a : enable\nout vec4 c;\nvoid main(){}";
    EXPECT_EQ(PatchFragmentTextGLES(text, caps),
        "#version 300 es\n#extension GL_EXT_a : enable\nprecision mediump float;\nout vec4 c;\nvoid main(){}");
    // With no leading directives the line goes to the very start.
    const GlslPatchCapsGLES high = {1, true, false};
    EXPECT_EQ(PatchFragmentTextGLES("void main(){}", high), "precision highp float;\nvoid main(){}");
}

TEST(GlslFragmentPatch, DeclaredPrecisionAndDesktopLevelsUnchanged)
{
    const GlslPatchCapsGLES caps = {2, true, false};
    const EngineString declared = "#version 300 es\nprecision mediump float;\nvoid main(){}";
    EXPECT_EQ(PatchFragmentTextGLES(declared, caps), declared);
    // At level 6 nothing is inserted, although the highp flag is set.
    const GlslPatchCapsGLES desktop = {6, true, true};
    EXPECT_EQ(PatchFragmentTextGLES("void main(){}", desktop), "void main(){}");
}

TEST(GlslFragmentPatch, AdrenoDefineOnlyAtLevelTwo)
{
    const GlslPatchCapsGLES level2 = {2, false, true};
    EXPECT_EQ(ApplyAdrenoRuleGLES("#version 300 es\nvoid main(){}", level2),
        "#version 300 es\n#define KEMRA_ADRENO_ES3 1\nvoid main(){}");
    const GlslPatchCapsGLES level3 = {3, false, true};
    EXPECT_EQ(ApplyAdrenoRuleGLES("#version 300 es\nvoid main(){}", level3), "#version 300 es\nvoid main(){}");
    // llvmpipe is no Adreno: nothing is inserted.
    const GlslPatchCapsGLES mesa = {2, false, false};
    EXPECT_EQ(ApplyAdrenoRuleGLES("void main(){}", mesa), "void main(){}");
}

TEST(GlslFragmentPatch, LeadingBlockEndsAtFirstOtherCharacter)
{
    // One space, a newline, 12 characters of directive, the two line end characters and two spaces
    // make 18, the index of the x.
    EXPECT_EQ(FindLeadingDirectivesEndGLES(EngineString(" \n#version 100\r\n  x")), 18u);
    // A directive without a line end runs to the end of the text.
    EXPECT_EQ(FindLeadingDirectivesEndGLES(EngineString("#only")), 5u);
    EXPECT_EQ(FindLeadingDirectivesEndGLES(EngineString("")), 0u);
}

TEST(GlslVertexText, TextureSamplingIsDetected)
{
    EXPECT_TRUE(VertexTextUsesTexturesGLES("c = tex2D(s, uv);"));
    EXPECT_TRUE(VertexTextUsesTexturesGLES("c = texture2D(s, uv);"));
    // Only the older spellings count; the plain texture call is not matched.
    EXPECT_FALSE(VertexTextUsesTexturesGLES("c = texture(s, uv);"));
}
}

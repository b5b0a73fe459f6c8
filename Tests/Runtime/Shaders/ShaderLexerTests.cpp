/*
 * Feeds short shader texts to ParseShaderText and checks how its lexer splits them into tokens and
 * counts lines. Tokens are not visible from outside, so each test infers them from the parse
 * result: a null shader, the line of a syntax error, a reported message or a value in the parsed
 * pass state. Line counting is probed by placing a character the grammar rejects after the text
 * under test and reading the line of the resulting error. The fixture's Parse clears m_Errors
 * first, so the checks after a parse see that parse's messages alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Tests/Runtime/Shaders/ShaderParseTestSupport.h"

using namespace Tesslar;
using ShaderParseTest::FindMessage;

namespace
{
class ShaderLexerTest : public ShaderParseTest::ParserTest
{
protected:
    // The line of the syntax error that `text` ends in, or -1.
    int SyntaxErrorLine(const std::string& text)
    {
        // A text that parses is recorded as a failure but does not stop the test, so a table loop
        // still goes through its remaining rows.
        ShaderParseTest::ShaderPtr shader = Parse(text);
        EXPECT_EQ(nullptr, shader.get()) << text;
        // The search returns the first match. The -1 for no match is below every line number
        // expected here, so a missing error cannot pass for a right one.
        const ShaderError* error = FindMessage(m_Errors, "Parse error: syntax error");
        return error != nullptr ? error->line : -1;
    }
};

const char* const kMinimalPass = "Shader \"T\" { SubShader { Pass { } } }";

TEST_F(ShaderLexerTest, KeywordsIgnoreCaseButNotLongerWords)
{
    // The last row guards the word boundary: if "SubShader" were matched as a prefix, the trailing
    // s would be lexed apart instead of making one longer identifier.
    const struct
    {
        const char* keyword;
        bool parses;
    } cases[] = {
        {"SubShader", true}, {"SUBSHADER", true}, {"subshader", true}, {"sUbShAdEr", true}, {"SubShaders", false},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("Shader \"T\" { ") + c.keyword + " { Pass { } } }";
        ShaderParseTest::ShaderPtr shader = Parse(text);
        EXPECT_EQ(c.parses, shader != nullptr) << c.keyword;
        // Tying the message to the same flag proves that the failing row fails in the grammar, and
        // that the other rows leave no syntax error behind.
        EXPECT_EQ(!c.parses, FindMessage(m_Errors, "Parse error: syntax error") != nullptr) << c.keyword;
    }
}

TEST_F(ShaderLexerTest, EachLineBreakFormCountsOneLine)
{
    const struct
    {
        const char* breaks;
        int line;
    } cases[] = {
        {"\n", 2}, {"\r", 2}, {"\r\n", 2}, {"\n\r", 2}, {"\r\n\r\n", 3}, {"\n\r\n", 3},
        {"\r\r", 3}, {"\n\n\n", 4}, {"\r\n\n", 3}, {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, SyntaxErrorLine(std::string("Shader \"T\" {") + c.breaks + "!")) << c.line;
}

TEST_F(ShaderLexerTest, LinesInsideStringsCommentsAndColorMaterialCount)
{
    // Each row's line is 1 plus the breaks counted within it. The nested comment has "\n", "\n"
    // and "\r\n", which gives 4. In the ColorMaterial row "\n\r" counts once and the later "\n"
    // once more, which gives 3, and the words before AmbientAndDiffuse are passed over.
    const struct
    {
        const char* middle;
        int line;
    } cases[] = {
        // Only line feeds count inside a string.
        {"Fallback \"one\ntwo\nthree\"", 3},
        {"Fallback \"one\rtwo\"", 1},
        {"/* a\n b /* inner \n */ still comment \r\n */", 4},
        {"/*****\n***/", 2},
        {"// comment\n", 2},
        {"SubShader { Pass { ColorMaterial junk\n\r more \n AmbientAndDiffuse } }", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, SyntaxErrorLine(std::string("Shader \"T\" { ") + c.middle + " !")) << c.middle;
}

TEST_F(ShaderLexerTest, NestedCommentsAreSkippedWhole)
{
    // The commented part holds a subshader without a pass, which is a syntax error when parsed.
    // Were the comment to end at the first closing mark, the text would fail; with nesting, one
    // subshader is left.
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { /* outer /* inner */ SubShader { } still outer */ SubShader { Pass { } } }");
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(1u, shader->subShaders.size());

    // The end of text inside a comment ends the input, and the open shader a syntax error.
    shader = Parse("Shader \"T\" { SubShader { Pass { } } /* open /* closed */ }");
    EXPECT_EQ(nullptr, shader);
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Parse error: Block comment not closed (EOF in comment)"));
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Parse error: syntax error"));
    // After a whole shader the message stays, but the parse succeeds.
    shader = Parse(std::string(kMinimalPass) + " /* open");
    EXPECT_NE(nullptr, shader);
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Parse error: Block comment not closed (EOF in comment)"));
}

TEST_F(ShaderLexerTest, LineDirective)
{
    const struct
    {
        const char* directive;
        int line;
    } cases[] = {
        // The character that ends the directive is not a line break.
        {"#line 12\n", 12},
        {"#line 12\n\n", 13},
        {"#line 1 2\t3\n", 123},
        {"#line\n", 0},
        {"#LINE 7 ", 7},
        {"#line 99999999999999999999\n", INT_MAX},
        {"#line 7x", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, SyntaxErrorLine(std::string("Shader \"T\" {\n") + c.directive + "!")) << c.directive;

    // Directly followed by a digit it is an identifier, which the grammar rejects.
    EXPECT_EQ(2, SyntaxErrorLine("Shader \"T\" {\n#line12\n"));
}

TEST_F(ShaderLexerTest, WarningAndErrorDirectives)
{
    ShaderParseTest::ShaderPtr shader =
        Parse("Shader \"T\" {\n#warning  careful  here\r\n#error broken\nSubShader { Pass { } } }");
    ASSERT_NE(nullptr, shader) << ShaderParseTest::ListMessages(m_Errors);
    // Blanks before the message are dropped, those inside it are kept, and the carriage return of
    // the "\r\n" is not part of it.
    const ShaderError* warning = FindMessage(m_Errors, "careful  here");
    ASSERT_NE(nullptr, warning) << ShaderParseTest::ListMessages(m_Errors);
    EXPECT_TRUE(warning->isWarning);
    EXPECT_EQ(2, warning->line);
    const ShaderError* error = FindMessage(m_Errors, "broken");
    ASSERT_NE(nullptr, error);
    EXPECT_FALSE(error->isWarning);
    EXPECT_EQ(3, error->line);

    // A message needs both some text and a line break after it. Rows with nothing but blanks fail
    // the first condition, the row that runs to the end of the text fails the second.
    const struct
    {
        const char* text;
        const char* message;
    } unterminated[] = {
        {"#warning\n", "Parse error: #warning not terminated"},
        {"#warning   \r", "Parse error: #warning not terminated"},
        {"#warning no line break", "Parse error: #warning not terminated"},
        {"#error", "Parse error: #error not terminated"},
        {"#error \t\n", "Parse error: #error not terminated"},
    };
    for (const auto& c : unterminated)
    {
        shader = Parse(std::string(kMinimalPass) + "\n" + c.text);
        EXPECT_NE(nullptr, FindMessage(m_Errors, c.message)) << c.text << ShaderParseTest::ListMessages(m_Errors);
    }

    // #warningx is an identifier.
    EXPECT_EQ(1, SyntaxErrorLine(std::string(kMinimalPass) + " #warningx text\n"));
}

TEST_F(ShaderLexerTest, ColorMaskLetters)
{
    // The letters add up as R 8, G 4, B 2 and A 1, in either case: RGB is 8 + 4 + 2 = 14 and GA is
    // 4 + 1 = 5. A zero adds nothing, so R0 stays 8.
    const struct
    {
        const char* mask;
        float value;
    } cases[] = {
        {"RGB", 14}, {"0", 0}, {"rgba", 15}, {"A", 1}, {"Off", 0}, {"GA", 5}, {"R0", 8},
    };
    for (const auto& c : cases)
    {
        ShaderParseTest::ShaderPtr shader = ParsePass(std::string("ColorMask ") + c.mask);
        const ParserPass* pass = FirstPass(shader.get());
        ASSERT_NE(nullptr, pass) << c.mask << ShaderParseTest::ListMessages(m_Errors);
        EXPECT_FLOAT_EQ(c.value, pass->state.colorMask.value) << c.mask;
        // A property of -1 marks a literal value; a bracketed reference stores the id of its name
        // there instead.
        EXPECT_EQ(-1, pass->state.colorMask.property) << c.mask;
    }

    // The mask state lasts one token: the zeros after Offset are numbers.
    ShaderParseTest::ShaderPtr shader = ParsePass("ColorMask Off Offset 0, 0");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ShaderParseTest::ListMessages(m_Errors);
    EXPECT_FLOAT_EQ(0.0f, pass->state.colorMask.value);
    EXPECT_FLOAT_EQ(0.0f, pass->state.offsetFactor.value);
    EXPECT_EQ(-1, pass->state.offsetFactor.property);

    shader = ParsePass("ColorMask [_Mask]");
    pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(FastPropertyName::IDFromName("_Mask"), pass->state.colorMask.property);
}

TEST_F(ShaderLexerTest, BlockStatesGiveTheirOwnKeywords)
{
    // In a fog block Off is the fog mode; in a stencil block Pass and Zero are stencil words.
    ShaderParseTest::ShaderPtr shader =
        ParsePass("Fog { Mode Off } Stencil { Ref 2 Comp Equal Pass Zero ZFailBack Replace } ZTest Greater");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ShaderParseTest::ListMessages(m_Errors);
    EXPECT_EQ(0, pass->state.fogMode);
    EXPECT_FLOAT_EQ(2.0f, pass->state.stencilRef.value);
    // Unsuffixed words such as Comp and Pass are stored under kStencilFaceBoth, while a word
    // ending in Back sets the back face entry.
    EXPECT_FLOAT_EQ(3.0f, pass->state.stencil[kStencilFaceBoth].compareFunc.value);
    EXPECT_FLOAT_EQ(1.0f, pass->state.stencil[kStencilFaceBoth].passOp.value);
    EXPECT_FLOAT_EQ(2.0f, pass->state.stencil[kStencilFaceBack].zFailOp.value);
    // The stencil block has ended by now, and Greater is again read as an ordinary ZTest function,
    // with the value 5.
    EXPECT_FLOAT_EQ(5.0f, pass->state.zTest.value);

    // Outside those blocks the compare words are plain identifiers.
    shader = ParsePass("Cull Equal");
    EXPECT_EQ(nullptr, shader);

    // Within BindChannels "color" is a target.
    shader = ParsePass("BindChannels { Bind \"Color\", color Bind \"texcoord\", texcoord0 }");
    pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ShaderParseTest::ListMessages(m_Errors);
    // Slots are indexed by target and hold the source. The quoted "Color" is source 2 and the bare
    // color is target 1, so slot 1 holds 2; likewise texcoord0 is slot 4 and holds 3.
    EXPECT_EQ(2, pass->state.channelBindings.slots[1]);
    EXPECT_EQ(3, pass->state.channelBindings.slots[4]);
}

TEST_F(ShaderLexerTest, TwoWordSourcesTakeExactlyOneBlank)
{
    ShaderParseTest::ShaderPtr shader = ParsePass("SetTexture [_MainTex] { combine previous alpha * texture }");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ShaderParseTest::ListMessages(m_Errors);
    ASSERT_EQ(1u, pass->textureStages.size());
    EXPECT_EQ(0x01040101u, pass->textureStages[0].colorCombiner);

    // With a second blank "previous  alpha" no longer matches as one source. It splits into two
    // words, and the grammar has no place for the second.
    shader = ParsePass("SetTexture [_MainTex] { combine previous  alpha * texture }");
    EXPECT_EQ(nullptr, shader);
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Parse error: syntax error"));
}

TEST_F(ShaderLexerTest, NumbersHaveNoExponentOrPlusSign)
{
    ShaderParseTest::ShaderPtr shader = ParsePass("Offset -1, -.5 LOD 3.75");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ShaderParseTest::ListMessages(m_Errors);
    EXPECT_FLOAT_EQ(-1.0f, pass->state.offsetFactor.value);
    EXPECT_FLOAT_EQ(-0.5f, pass->state.offsetUnits.value);
    // LOD is stored as an integer and the fraction is cut off, not rounded: 3.75 becomes 3.
    EXPECT_EQ(3, pass->state.lod);

    // In both texts the number token leaves a remainder that is rejected: the letter e after 1.5,
    // and the plus sign before 5.
    EXPECT_EQ(nullptr, ParsePass("LOD 1.5e3"));
    EXPECT_EQ(nullptr, ParsePass("LOD +5"));
}

TEST_F(ShaderLexerTest, AnUnclosedQuoteIsASingleCharacter)
{
    // The quote is a character token, and what follows it is lexed as usual.
    EXPECT_EQ(2, SyntaxErrorLine("Shader \"T\" { Fallback \n\"Off"));
    // Unlike an unclosed comment after a whole shader, a stray quote there is still a token, so
    // the parse fails.
    EXPECT_EQ(nullptr, Parse("Shader \"T\" { SubShader { Pass { } } } \""));
}

TEST_F(ShaderLexerTest, PropertyReferencesKeepBlanks)
{
    // The name runs to the closing bracket, so the blank and the dot belong to it and must appear
    // in the name looked up below.
    ShaderParseTest::ShaderPtr shader = ParsePass("ZWrite [_My Prop.x]");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ShaderParseTest::ListMessages(m_Errors);
    EXPECT_EQ(FastPropertyName::IDFromName("_My Prop.x"), pass->state.zWrite.property);
}

TEST_F(ShaderLexerTest, ByteOrderMarkIsSkipped)
{
    // The three bytes are dropped at offset 0 alone. One blank before them, as in the last check,
    // is enough to make the parse fail.
    ShaderParseTest::ShaderPtr shader = Parse(std::string("\xEF\xBB\xBF") + kMinimalPass);
    ASSERT_NE(nullptr, shader) << ShaderParseTest::ListMessages(m_Errors);
    EXPECT_STREQ("T", shader->name.c_str());
    // Anywhere else the bytes are characters the grammar rejects.
    EXPECT_EQ(nullptr, Parse(std::string(" \xEF\xBB\xBF") + kMinimalPass));
}
}

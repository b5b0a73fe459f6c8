// Bitmap font data, the font maker's glyph table, and the font's layout:
// measuring, wrapping, printing, aligning, atlas images and replacements.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UiTools.h"
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Game/UIKit/FontFixture.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

covane::String* S(const char* text)
{
    return covane::StringNew(text);
}

std::string U(covane::String* text)
{
    return covane::StringToUTF8(text);
}

// Holds the three buffers Print fills: positions, texture coordinates and colours. They are made
// anew for each test, after the base fixture has set up.
class UIFontTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        m_Verts = BufferList<Vector3>::New();
        m_Uvs = BufferList<Vector2>::New();
        m_Cols = BufferList<Color>::New();
    }

    // Only 'a', 'b', '[' and the space have glyphs here. Sizes are measured in line heights of 10
    // pixels, so one advance of 6 pixels counts 0.6.
    UIFont* MakeFont(const char* name = "Font")
    {
        UIFont* font = MakeWith<UIFont>(name);
        font->bmFont = fontfixture::MakeData();
        return font;
    }

    void PrintWith(UIFont* font, const char* text, Color color, bool encoding = true, int32_t alignment = UIFont::Left,
        int32_t lineWidth = 0)
    {
        // Print adds to the buffers, so they are emptied first and index 0 is the first corner of
        // this text. Each drawn glyph gives four vertices: a size of 8 means two glyphs.
        m_Verts->Clear();
        m_Uvs->Clear();
        m_Cols->Clear();
        font->Print(S(text), color, m_Verts, m_Uvs, m_Cols, encoding, UIFont::Uncolored, alignment, lineWidth);
    }

    BufferList<Vector3>* m_Verts = nullptr;
    BufferList<Vector2>* m_Uvs = nullptr;
    BufferList<Color>* m_Cols = nullptr;
};

// Compares within 1e-5, close enough to tell a tinted or faded colour from the plain one.
void ExpectColor(Color expected, Color actual, const std::string& what)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-5f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-5f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-5f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-5f) << what;
}

// ---- Font data ----

TEST_F(UIFontTest, LegacyGlyphsConvertOnTheFirstLookupInCodeOrder)
{
    BitmapFontData* data = BitmapFontData::New();
    covane::Array* legacy = covane::ArrayNew(covane::ClassFromFullName("BitmapGlyph"), 100);
    // Filled with 98 before 97, so the saved order checked below must come from the codes and not
    // from the order of filling.
    for (int32_t code : {98, 97})
    {
        // Made with index 0: the code a legacy glyph stands for is its place in the array, and the
        // conversion has to write it into the glyph.
        BitmapGlyph* glyph = BitmapGlyph::New(0);
        glyph->advance = code;
        covane::ArraySetObject(legacy, static_cast<size_t>(code), glyph);
    }
    data->legacyGlyphs = legacy;
    BitmapGlyph* b = data->GetGlyph(98, false);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(98, b->index);
    // The old array is dropped once converted, so a later lookup does not convert it again.
    EXPECT_EQ(nullptr, data->legacyGlyphs);
    ASSERT_EQ(2, data->SavedCount());
    EXPECT_EQ(97, data->SavedAt(0)->index);
    EXPECT_EQ(98, data->SavedAt(1)->index);
    EXPECT_EQ(2, data->get_glyphCount());
}

TEST_F(UIFontTest, GetGlyphGrowsOnlyWhenAskedToCreate)
{
    BitmapFontData* data = fontfixture::MakeData();
    // A failed lookup must not leave an empty glyph behind: the count stays at the fixture's four.
    EXPECT_EQ(nullptr, data->GetGlyph('z', false));
    EXPECT_EQ(4, data->SavedCount());
    BitmapGlyph* made = data->GetGlyph('z', true);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ('z', made->index);
    EXPECT_EQ(0, made->advance);
    EXPECT_EQ(5, data->SavedCount());
    EXPECT_EQ(made, data->GetGlyph('z', false));
    // Many codes keep finding their own glyphs as the index grows.
    for (int32_t code = 1000; code < 1300; ++code)
        data->GetGlyph(code, true)->advance = code;
    // Looked up in a second loop, after all 300 codes are in, so glyphs made early are found after
    // the later growth too.
    for (int32_t code = 1000; code < 1300; ++code)
        ASSERT_EQ(code, data->GetGlyph(code, false)->advance) << code;
    EXPECT_EQ(6, data->GetGlyph('a', false)->advance);
}

TEST_F(UIFontTest, TheFirstListedSymbolWinsAndASymbolPastTheEndDoesNotMatch)
{
    BitmapFontData* data = fontfixture::MakeData();
    BitmapSymbol* colon = data->GetSymbol(S(":"), true);
    BitmapSymbol* smile = data->GetSymbol(S(":)"), true);
    EXPECT_EQ(colon, data->GetSymbol(S(":"), false));
    EXPECT_EQ(nullptr, data->GetSymbol(S(";"), false));
    // Both ":" and ":)" fit at offset 0. The one listed first wins, not the longer one.
    EXPECT_EQ(colon, data->MatchSymbol(S(":)"), 0, 2));
    BitmapFontData* other = fontfixture::MakeData();
    other->GetSymbol(S(":)"), true);
    // The text is 2 long and the match would start at 1, so ":)" would need 1 + 2 = 3 characters.
    EXPECT_EQ(nullptr, other->MatchSymbol(S("a:"), 1, 2)) << "the sequence runs past the text";
    EXPECT_NE(nullptr, other->MatchSymbol(S("a:)"), 1, 3));
    EXPECT_EQ(2, smile->GetLength());
}

TEST_F(UIFontTest, KerningTakesTheFirstPairAndSetReplacesIt)
{
    BitmapGlyph* glyph = BitmapGlyph::New('b');
    EXPECT_EQ(0, glyph->GetKerning('a'));
    const BitmapGlyph::KerningPair pairs[] = {{'a', -2}, {'a', 3}};
    glyph->SetKerning('x', 1);
    // Added straight to the list, since SetKerning would replace the first 'a' pair instead of
    // adding a second one.
    for (const auto& pair : pairs)
        covane::ListAdd(glyph->kerning, &pair);
    EXPECT_EQ(-2, glyph->GetKerning('a'));
    glyph->SetKerning('a', 4);
    EXPECT_EQ(4, glyph->GetKerning('a'));
    // One pair for 'x' and two for 'a': SetKerning changed the first 'a' pair to 4 and left the
    // duplicate behind it.
    EXPECT_EQ(3, glyph->kerning->_size);
    EXPECT_EQ(0, glyph->GetKerning('q'));
}

TEST_F(UIFontTest, AGlyphTrimmedKeepsItsImageInPlace)
{
    BitmapGlyph* glyph = BitmapGlyph::New('a');
    glyph->x = 2;
    glyph->y = 3;
    glyph->width = 10;
    glyph->height = 10;
    // The arguments are edges: left 4, top 4, right 8, bottom 8. The glyph covers x 2 to 12 and y
    // 3 to 13, so 4 x 4 pixels remain, and the offsets grow by what was cut at the left and top, 4
    // - 2 = 2 and 4 - 3 = 1, which keeps the image where it was drawn.
    glyph->Trim(4, 4, 8, 8);
    EXPECT_EQ(4, glyph->x);
    EXPECT_EQ(4, glyph->y);
    EXPECT_EQ(4, glyph->width);
    EXPECT_EQ(4, glyph->height);
    EXPECT_EQ(2, glyph->offsetX);
    EXPECT_EQ(1, glyph->offsetY);
}

TEST_F(UIFontTest, CollectionSizesFollowTheCount)
{
    // Each size is strictly greater than its count: 255 still gets 256, but 256 moves on to 65536.
    // From 262144 on the answer is 0.
    const std::pair<int32_t, int32_t> rows[] = {
        {0, 256}, {255, 256}, {256, 65536}, {65535, 65536}, {65536, 262144}, {262143, 262144}, {262144, 0}};
    for (const auto& [count, size] : rows)
        EXPECT_EQ(size, BitmapFontData::GetCollectionSize(count)) << count;
}

// ---- The glyph table of the font maker ----

constexpr const char* kGoodTable = R"({"face": "DejaVu Sans", "pixelSize": 16, "charSize": 19, "baseOffset": 15,
    "texWidth": 128, "texHeight": 64, "page": "DejaVuSans16.png", "glyphs": [
    {"index": 65, "x": 0, "y": 0, "width": 11, "height": 12, "offsetX": 0, "offsetY": 3, "advance": 11, "channel": 0,
     "kerning": []},
    {"index": 86, "x": 12, "y": 0, "width": 11, "height": 12, "offsetX": -1, "offsetY": 3, "advance": 10, "channel": 0,
     "kerning": [{"previousChar": 65, "amount": -1}]},
    {"index": 32, "x": 0, "y": 0, "width": 0, "height": 0, "offsetX": 0, "offsetY": 0, "advance": 5, "channel": 0}]})";

// The codes in the table are 65 'A', 86 'V' and 32, the space. The space has no kerning member and
// the table is still accepted, so that member is optional.
TEST_F(UIFontTest, TheGlyphTableFillsTheData)
{
    BitmapFontData* data = BitmapFontData::New();
    LogCapture log;
    ASSERT_TRUE(data->ReadGlyphTable(kGoodTable));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(19, data->charSize);
    EXPECT_EQ(15, data->baseOffset);
    EXPECT_EQ(128, data->texWidth);
    EXPECT_EQ(64, data->texHeight);
    EXPECT_EQ(3, data->get_glyphCount());
    BitmapGlyph* v = data->GetGlyph('V', false);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(12, v->x);
    EXPECT_EQ(-1, v->offsetX);
    EXPECT_EQ(3, v->offsetY);
    EXPECT_EQ(10, v->advance);
    // Kerning is stored with the second glyph of a pair and asked for by the code before it, so V
    // holds the pair for A.
    EXPECT_EQ(-1, v->GetKerning('A'));
    EXPECT_EQ(5, data->GetGlyph(' ', false)->advance);
    UIFont* font = MakeWith<UIFont>("Font");
    font->bmFont = data;
    const Vector2 size = font->CalculatePrintedSize(S("AV"), false, UIFont::None);
    EXPECT_NEAR(20.0f / 19.0f, size.x, 1e-6f) << "11 + 10 - 1 pixels";
}

// The font the player data ships: the maker's own table of DejaVu Sans reads
// whole, and a kerned pair prints narrower than its two advances.
TEST_F(UIFontTest, TheFontMakersTableOfTheShippedFaceReadsAndPrints)
{
    BitmapFontRequest request;
    request.face = "DejaVu Sans";
    request.pixelSize = 16;
    request.pageName = "DejaVuSans.png";
    BitmapFont made;
    std::string error;
    ASSERT_TRUE(MakeBitmapFont(request, made, error)) << error;
    BitmapFontData* data = BitmapFontData::New();
    LogCapture log;
    ASSERT_TRUE(data->ReadGlyphTable(BitmapFontTableJson(made)));
    EXPECT_EQ(0u, log.Count());
    // 95 is the number of printable ASCII characters, codes 32 to 126.
    EXPECT_EQ(95, data->get_glyphCount());
    EXPECT_EQ(made.charSize, data->charSize);
    EXPECT_EQ(made.texWidth, data->texWidth);
    BitmapGlyph* a = data->GetGlyph('A', false);
    BitmapGlyph* v = data->GetGlyph('V', false);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, v);
    // Without a negative kerning here the width check below could not tell whether kerning was
    // applied at all.
    ASSERT_LT(v->GetKerning('A'), 0) << "DejaVu Sans kerns A V";
    UIFont* font = MakeWith<UIFont>("Font");
    font->bmFont = data;
    // The size of one pixel in line heights, which turns the pixel metrics of the glyphs into the
    // unit of CalculatePrintedSize.
    const float pixel = 1.0f / static_cast<float>(data->charSize);
    const Vector2 size = font->CalculatePrintedSize(S("AV"), false, UIFont::None);
    EXPECT_NEAR((a->advance + v->advance + v->GetKerning('A')) * pixel, size.x, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, size.y);
}

TEST_F(UIFontTest, ABadGlyphTableIsRefusedWithOneErrorAndLeavesTheDataEmpty)
{
    const std::string good = kGoodTable;
    // Swaps the first occurrence of `from`. It must occur in kGoodTable, because
    // std::string::replace throws when find gives npos; a change to the good table has to keep the
    // texts the rows look for.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Apart from the first two, each row spoils one thing in the good table. The position rows
    // move V: at x 120 with width 11 it reaches 131 in a texture 128 wide, and at y 60 with height
    // 12 it reaches 72 in one 64 high.
    const std::pair<std::string, std::string> rows[] = {
        {"not JSON", "{\"face\": \"DejaVu Sans\", "},
        {"a list, not an object", "[1, 2]"},
        {"missing charSize", replaced("\"charSize\": 19,", "")},
        {"missing glyphs", replaced("\"glyphs\"", "\"glyph\"")},
        {"negative width", replaced("\"width\": 11, \"height\": 12, \"offsetX\": 0", "\"width\": -1, \"height\": 12, \"offsetX\": 0")},
        {"negative texture", replaced("\"texWidth\": 128", "\"texWidth\": -128")},
        {"outside the texture", replaced("\"x\": 12", "\"x\": 120")},
        {"below the texture", replaced("\"y\": 0, \"width\": 11, \"height\": 12, \"offsetX\": -1", "\"y\": 60, \"width\": 11, \"height\": 12, \"offsetX\": -1")},
        {"a text for a number", replaced("\"advance\": 10", "\"advance\": \"10\"")},
        {"bad kerning", replaced("\"amount\": -1", "\"amount\": 1.5")},
    };
    for (const auto& [what, text] : rows)
    {
        BitmapFontData* data = BitmapFontData::New();
        // Filled from the good table first, so the empty data checked below shows that a refusal
        // also clears what was there before.
        ASSERT_TRUE(data->ReadGlyphTable(kGoodTable));
        LogCapture log;
        EXPECT_FALSE(data->ReadGlyphTable(text)) << what;
        EXPECT_EQ(1u, log.CountContaining("The font glyph table was refused")) << what;
        // Together with the count above: the refusal is the only message, with no further error
        // for the same table.
        EXPECT_EQ(1u, log.Count()) << what;
        EXPECT_FALSE(data->get_isValid()) << what;
        EXPECT_EQ(0, data->charSize) << what;
        EXPECT_EQ(nullptr, data->GetGlyph('A', false)) << what;
    }
}

// ---- Measuring and wrapping ----

TEST_F(UIFontTest, APrintedSizeCountsLinesAndAdvances)
{
    UIFont* font = MakeFont();
    // The line break at the end opens a second line, so the height is 2 although nothing stands on
    // it.
    const Vector2 one = font->CalculatePrintedSize(S("a\n"), true, UIFont::None);
    EXPECT_FLOAT_EQ(0.6f, one.x);
    EXPECT_FLOAT_EQ(2.0f, one.y);
    // Two letters, a space and a letter are measured: 4 x 6 = 24 pixels, or 2.4.
    const Vector2 codes = font->CalculatePrintedSize(S("[ff0000]ab[-] a"), true, UIFont::None);
    EXPECT_FLOAT_EQ(2.4f, codes.x) << "codes take no width";
    EXPECT_FLOAT_EQ(1.0f, codes.y);
    const Vector2 plain = font->CalculatePrintedSize(S("[-]"), false, UIFont::None);
    EXPECT_FLOAT_EQ(0.6f, plain.x) << "without encoding the code is characters: '[' has a glyph, '-' and ']' none";
    // An empty text has no height either; it does not count as one empty line.
    const Vector2 empty = font->CalculatePrintedSize(S(""), true, UIFont::None);
    EXPECT_EQ(0.0f, empty.x);
    EXPECT_EQ(0.0f, empty.y);
}

TEST_F(UIFontTest, WrapTextBreaksAtSpacesInsideLongWordsAndAtTheLineLimit)
{
    UIFont* font = MakeFont();
    struct Row
    {
        const char* text;
        float width;
        int32_t lines;
        const char* wrapped;
    };
    // A width of 2.0 is 20 pixels: three advances take 18, a fourth would need 24. Spaces at a
    // break are dropped, however many there are. A width that is just filled still fits: "ab ab"
    // takes 30 of 30 pixels at 3.0. A line limit of 0 means no limit; otherwise the text past the
    // limit is cut off. At 0.04, less than one pixel, the text comes back unchanged.
    const Row rows[] = {
        {"aaa bbb", 2.0f, 0, "aaa\nbbb"},
        {"aaaaa", 2.0f, 0, "aaa\naa"},
        {"aaaaa", 2.0f, 1, "aaa"},
        {"aa\nbb\ncc", 100.0f, 2, "aa\nbb"},
        {"aa\nbb", 100.0f, 1, "aa"},
        {"aaa   bbb", 2.0f, 0, "aaa\nbbb"},
        {"ab ab ab", 3.0f, 0, "ab ab\nab"},
        {"aaaaaaaaa", 2.0f, 2, "aaa\naaa"},
        {"[ff0000]aaa[-] bbb", 2.0f, 0, "[ff0000]aaa[-]\nbbb"},
        {"aaa[", 1.8f, 0, "aaa\n["},
        {"ab", 0.04f, 0, "ab"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.wrapped, U(font->WrapText(S(row.text), row.width, row.lines, true, UIFont::None)))
            << row.text << " at " << row.width << ", " << row.lines << " lines";
}

TEST_F(UIFontTest, ABracketNearTheEndWrapsAsAnOrdinaryCharacter)
{
    UIFont* font = MakeFont();
    // Each text ends before its colour code could be complete: "[-]" takes three characters and a
    // colour eight. The reader must not look past the end, and the bracket then counts as an
    // ordinary glyph.
    for (const char* text : {"ab[", "x[-", "[12345", "[", "a[-", "[ff00"})
    {
        covane::String* wrapped = nullptr;
        EXPECT_NO_THROW(wrapped = font->WrapText(S(text), 2.0f, 0, true, UIFont::None)) << text;
        ASSERT_NE(nullptr, wrapped) << text;
        EXPECT_EQ(text, U(wrapped)) << text << " fits one line of 20 pixels";
        // The bracket is measured: what WrapText let through fits as measured.
        const Vector2 size = font->CalculatePrintedSize(wrapped, true, UIFont::None);
        EXPECT_LE(size.x, 2.0f) << text;
    }
    // At 12 pixels "ab" fills the line, so a bracket that takes its 6 pixels has to move to the
    // next one.
    EXPECT_EQ("ab\n[", U(font->WrapText(S("ab["), 1.2f, 0, true, UIFont::None)))
        << "the bracket takes its advance";
    EXPECT_FLOAT_EQ(1.8f, font->CalculatePrintedSize(S("ab["), true, UIFont::None).x);
}

TEST_F(UIFontTest, KerningCountsAlikeInMeasuringWrappingAndPrinting)
{
    UIFont* font = MakeFont();
    // Kerning of 2 makes "ab" 6 + 2 + 6 = 14 pixels wide, just the 1.4 used as wrap width below.
    // If wrapping left kerning out, it would count 12 and its result could disagree with the
    // measured width.
    font->bmFont->GetGlyph('b', false)->SetKerning('a', 2);
    EXPECT_FLOAT_EQ(1.4f, font->CalculatePrintedSize(S("ab"), false, UIFont::None).x);
    EXPECT_EQ("ab\nab", U(font->WrapText(S("abab"), 1.4f, 0, false, UIFont::None)));
    EXPECT_EQ("ab\nb", U(font->WrapText(S("abb"), 1.4f, 0, false, UIFont::None))) << "b after b is not kerned";
    PrintWith(font, "ab", Color{1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_EQ(8, m_Verts->size);
    // Vertex 7 is the top left corner of the second glyph: pen 6 plus kerning 2 gives 8 pixels.
    EXPECT_NEAR(0.8f, (*m_Verts)[7].x, 1e-6f) << "b drawn 2 pixels further";
}

TEST_F(UIFontTest, ALineBreakOfTheWrapNeverCompletesAColourCode)
{
    UIFont* font = MakeFont();
    // The break after "aaaa[" puts the ']' seven characters after the '['.
    covane::String* wrapped = font->WrapText(S("aaaa[abbbb]"), 3.0f, 0, true, UIFont::None);
    // The bracket is the fifth character and fills the line to 5 x 6 = 30 pixels, so the break
    // falls right behind it.
    ASSERT_EQ("aaaa[\nabbbb]", U(wrapped));
    // The distance to the ']' fits a colour code, but the line break is among the six characters
    // between and is not a hex digit, so nothing is parsed as a code.
    EXPECT_EQ(0, UiTools::ParseSymbol(wrapped, 4, nullptr));
    PrintWith(font, "aaaa[\nabbbb]", Color{1.0f, 1.0f, 1.0f, 1.0f});
    // Ten quads of four vertices, five on each line; the ']' has no glyph in this font.
    EXPECT_EQ(40, m_Verts->size) << "both lines print, the bracket with them";
    for (int32_t i = 0; i < m_Verts->size; ++i)
        EXPECT_LE((*m_Verts)[i].x, 3.0f) << i;
}

TEST_F(UIFontTest, AMissingGlyphIsReportedWhileWrappingAndTakesNoWidth)
{
    UIFont* font = MakeFont();
    LogCapture log;
    // Two glyphs of 6 pixels fit the 20, and the unknown 'z' stays in the text. The message names
    // it by its code, 122.
    EXPECT_EQ("aza", U(font->WrapText(S("aza"), 2.0f, 0, false, UIFont::None)));
    EXPECT_EQ(1u, log.CountContaining("(122)"));
}

// ---- Printing ----

TEST_F(UIFontTest, AGlyphPrintsAQuadTopRightFirstWithItsTextureRectangle)
{
    UIFont* font = MakeFont();
    // 'b' comes first so that 'a' is printed away from the origin, where a wrong pen position
    // would show.
    PrintWith(font, "ba", Color{1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_EQ(8, m_Verts->size);
    // 'a' is the first fixture glyph at (0, 0); it follows 'b' at pen 6.
    const Vector3 expected[] = {{1.1f, 0.0f, 0.0f}, {1.1f, -1.0f, 0.0f}, {0.6f, -1.0f, 0.0f}, {0.6f, 0.0f, 0.0f}};
    // The corners run top right, bottom right, bottom left, top left, with y going down from 0.
    // 'a' starts at pen 6 and is 5 wide and 10 high, so x runs from 0.6 to 1.1 and y from 0 to -1.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, (*m_Verts)[4 + i].x, 1e-6f) << i;
        EXPECT_NEAR(expected[i].y, (*m_Verts)[4 + i].y, 1e-6f) << i;
    }
    // Texture coordinates count upwards from the bottom while glyph rows count down from the top,
    // so the top edge of a glyph at y 0 is 1 and its bottom edge is 1 - 10/64.
    const Vector2 uv[] = {{5.0f / 64, 1.0f}, {5.0f / 64, 1.0f - 10.0f / 64}, {0.0f, 1.0f - 10.0f / 64}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(uv[i].x, (*m_Uvs)[4 + i].x, 1e-6f) << i;
        EXPECT_NEAR(uv[i].y, (*m_Uvs)[4 + i].y, 1e-6f) << i;
    }
    PrintWith(font, "a b", Color{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(8, m_Verts->size) << "a space only advances";
    // The second drawn glyph starts after two advances, 12 pixels: the space moved the pen without
    // adding vertices.
    EXPECT_NEAR(1.2f, (*m_Verts)[7].x, 1e-6f);
}

TEST_F(UIFontTest, AGlyphOfOneChannelIsTintedTowardsThatChannel)
{
    UIFont* font = MakeFont();
    // The channel is a bit: 4 red, 2 green, 1 blue, 8 alpha. For a single channel the other three
    // components of white drop to 0.49; 0 and 15 name no single channel and leave the colour
    // alone.
    const std::pair<int32_t, Color> rows[] = {
        {4, Color{1.0f, 0.49f, 0.49f, 0.49f}},
        {2, Color{0.49f, 1.0f, 0.49f, 0.49f}},
        {1, Color{0.49f, 0.49f, 1.0f, 0.49f}},
        {8, Color{0.49f, 0.49f, 0.49f, 1.0f}},
        {0, Color{1.0f, 1.0f, 1.0f, 1.0f}},
        {15, Color{1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& [channel, expected] : rows)
    {
        font->bmFont->GetGlyph('a', false)->channel = channel;
        PrintWith(font, "a", Color{1.0f, 1.0f, 1.0f, 1.0f});
        ASSERT_EQ(4, m_Cols->size);
        for (int i = 0; i < 4; ++i)
            ExpectColor(expected, (*m_Cols)[i], "channel " + std::to_string(channel));
    }
}

TEST_F(UIFontTest, ColourCodesPushAndPopKeepingAlphaAndTheBaseColour)
{
    UIFont* font = MakeFont();
    const Color base{0.2f, 0.4f, 0.6f, 0.5f};
    // The code gives only red, green and blue, so the 0.5 alpha must come from the base colour.
    PrintWith(font, "[ff0000]a[-]b", base);
    ASSERT_EQ(8, m_Cols->size);
    ExpectColor(Color{1.0f, 0.0f, 0.0f, 0.5f}, (*m_Cols)[0], "the coded word keeps the alpha");
    ExpectColor(base, (*m_Cols)[4], "after the end code");
    EXPECT_NEAR(0.6f, (*m_Verts)[7].x, 1e-6f) << "codes take no width";
    // Two end codes without a start: each would pop a colour, yet the base has to stay for the
    // letter that follows.
    PrintWith(font, "[-][-]a", base);
    ASSERT_EQ(4, m_Cols->size);
    ExpectColor(base, (*m_Cols)[0], "a pop never removes the base colour");
    PrintWith(font, "[ff0000]a", base, false);
    EXPECT_EQ(8, m_Verts->size) << "without encoding '[' and 'a' print; the rest has no glyph";
    ExpectColor(base, (*m_Cols)[0], "no encoding");
}

TEST_F(UIFontTest, AlignmentShiftsByHalfTheGapRoundedToEven)
{
    UIFont* font = MakeFont();
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    struct Row
    {
        int32_t alignment;
        int32_t lineWidth;
        float shiftPixels;
    };
    // "a" ends the line at 6 pixels.
    const Row rows[] = {{UIFont::Center, 9, 2.0f}, {UIFont::Center, 11, 2.0f}, {UIFont::Center, 13, 4.0f},
        {UIFont::Right, 9, 3.0f}, {UIFont::Center, 2, 0.0f}, {UIFont::Left, 30, 0.0f}, {7, 11, 2.0f}};
    // The gap is the line width less 6 pixels. Centred, half of it is rounded to the nearest even
    // number on a tie: 9 gives 1.5 and shifts by 2, 11 gives 2.5 and also shifts by 2, 13 gives
    // 3.5 and shifts by 4. A line wider than the width is not shifted to the left. The value 7 is
    // none of the named alignments and is treated as centred.
    for (const Row& row : rows)
    {
        PrintWith(font, "a", white, true, row.alignment, row.lineWidth);
        ASSERT_EQ(4, m_Verts->size);
        EXPECT_NEAR(row.shiftPixels / 10.0f, (*m_Verts)[3].x, 1e-6f)
            << "alignment " << row.alignment << ", width " << row.lineWidth;
    }
    // Each line aligns on its own.
    PrintWith(font, "a\naaa", white, true, UIFont::Right, 18);
    // Four glyphs in all. At 18 pixels to the right edge, the first line has 12 left over and
    // moves by 1.2; the second fills the width and stays at 0.
    ASSERT_EQ(16, m_Verts->size);
    EXPECT_NEAR(1.2f, (*m_Verts)[3].x, 1e-6f);
    EXPECT_NEAR(0.0f, (*m_Verts)[7].x, 1e-6f);
    EXPECT_NEAR(-1.0f, (*m_Verts)[7].y, 1e-6f) << "the second line is one line down";
}

TEST_F(UIFontTest, InvalidDataPrintsNothingWithAnError)
{
    // This font gets no glyph data, unlike those from MakeFont.
    UIFont* font = MakeWith<UIFont>("Empty");
    LogCapture log;
    PrintWith(font, "a", Color{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(0, m_Verts->size);
    // Counted before the measuring call below, so the one error belongs to Print.
    EXPECT_EQ(1u, log.Count());
    const Vector2 size = font->CalculatePrintedSize(S("a"), true, UIFont::None);
    EXPECT_EQ(0.0f, size.x);
}

TEST_F(UIFontTest, SymbolsPrintTheirRectangleWhiteOrTinted)
{
    UIFont* font = MakeFont();
    // The pair "ab" becomes a single picture 8 pixels wide, which is drawn in place of the two
    // glyphs.
    BitmapSymbol* symbol = font->bmFont->GetSymbol(S("ab"), true);
    symbol->x = 32;
    symbol->y = 0;
    symbol->width = 8;
    symbol->height = 10;
    const Color base{1.0f, 0.0f, 0.0f, 0.5f};
    m_Verts->Clear();
    m_Cols->Clear();
    m_Uvs->Clear();
    font->Print(S("abab"), base, m_Verts, m_Uvs, m_Cols, true, UIFont::Uncolored, UIFont::Left, 0);
    // Two symbols, not four letters. The second starts at 8 pixels and is 8 wide, so its top right
    // corner, vertex 4, is at 16 pixels.
    ASSERT_EQ(8, m_Verts->size);
    EXPECT_NEAR(1.6f, (*m_Verts)[4].x, 1e-6f);
    // An uncoloured symbol ignores the red of the text but keeps its alpha, so it fades along with
    // the text.
    ExpectColor(Color{1.0f, 1.0f, 1.0f, 0.5f}, (*m_Cols)[0], "uncoloured");
    EXPECT_FLOAT_EQ(1.6f, font->CalculatePrintedSize(S("abab"), true, UIFont::Colored).x);
    // Symbols wrap as a unit: one takes 8 of the 12 pixels, two would take 16.
    EXPECT_EQ("ab\nab", U(font->WrapText(S("abab"), 1.2f, 0, true, UIFont::Colored)));
    // Only the colours are read next, so the other two buffers may keep their earlier contents.
    m_Cols->Clear();
    font->Print(S("ab"), base, m_Verts, m_Uvs, m_Cols, true, UIFont::Colored, UIFont::Left, 0);
    ExpectColor(base, (*m_Cols)[0], "coloured");
}

// ---- Atlas images and replacements ----

TEST_F(UIFontTest, AnAtlasImageWidensTheRectangleByThePaddingAndTrimsTheGlyphs)
{
    UIAtlas* atlas = MakeWith<UIAtlas>("Atlas");
    atlas->spriteMaterial = MaterialWithTexture(100, 100);
    UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
    entry->name = S("font");
    entry->outer = Rect{10.0f, 20.0f, 40.0f, 50.0f};
    // Padding is a share of the outer size: 0.25 x 40 = 10 pixels at the left and 0.1 x 50 = 5 at
    // the bottom.
    entry->paddingLeft = 0.25f;
    entry->paddingBottom = 0.1f;
    covane::ListAdd(atlas->spriteList, &entry);

    UIFont* font = MakeFont();
    font->bmFont->spriteName = S("font");
    BitmapGlyph* glyph = font->bmFont->GetGlyph('a', false);
    glyph->x = 5;
    font->SetAtlas(atlas);
    EXPECT_EQ(atlas->spriteMaterial.Get(), font->GetMaterial());
    // In the 100 x 100 texture the padded image starts at x 10 - 10 = 0 and is 40 + 10 = 50 wide.
    // Its lower edge is 1 - (20 + 50)/100 = 0.3, less 0.05 of padding, and its height is 50 + 5 =
    // 55 pixels.
    const Rect r = font->GetUvRect();
    EXPECT_NEAR(0.0f, r.x, 1e-6f);
    EXPECT_NEAR(0.25f, r.y, 1e-6f);
    EXPECT_NEAR(0.5f, r.width, 1e-6f);
    EXPECT_NEAR(0.55f, r.height, 1e-6f);
    // The image lost its left 10 pixels: the glyph at x 5 now starts at 10.
    EXPECT_EQ(10, glyph->x);
    // The glyph reached from 5 to 10, all inside the lost strip, so no width is left and its
    // offset grew by the 5 pixels cut.
    EXPECT_EQ(0, glyph->width);
    EXPECT_EQ(5, glyph->offsetX);
    EXPECT_EQ(entry, font->GetSprite());
}

TEST_F(UIFontTest, AnUnknownSpriteIsReportedOnceAndForgotten)
{
    UIAtlas* atlas = MakeWith<UIAtlas>("Atlas");
    atlas->spriteMaterial = MaterialWithTexture(64, 64);
    UIFont* font = MakeFont("Lonely");
    font->bmFont->spriteName = S("missing");
    // Assigned to the field and not through SetAtlas, so the lookup under test is the GetSprite
    // call below, with the log already being captured.
    font->atlas = atlas;
    LogCapture log;
    EXPECT_EQ(nullptr, font->GetSprite());
    EXPECT_EQ(1u, log.CountContaining("missing"));
    // The name is emptied after the failed lookup, which is why the second GetSprite answers null
    // without a second message.
    EXPECT_EQ(0, covane::StringLength(font->bmFont->spriteName));
    EXPECT_EQ(nullptr, font->GetSprite());
    EXPECT_EQ(1u, log.Count());
}

TEST_F(UIFontTest, AReplacementAnswersAndLongerCyclesAreRefusedOrEndTheWalk)
{
    UIFont* a = MakeWith<UIFont>("A");
    UIFont* b = MakeFont("B");
    UIFont* c = MakeFont("C");
    // C gets a size of its own, so the size A answers tells which font at the end of the chain
    // supplied it.
    c->bmFont->charSize = 20;
    a->SetReplacement(b);
    EXPECT_EQ(10, a->GetSize());
    b->SetReplacement(c);
    EXPECT_EQ(20, a->GetSize());
    EXPECT_TRUE(UIFont::CheckIfRelated(c, a));
    // A points at B here, so this would make a ring of two. The new link is kept and A's old one
    // is given up.
    b->SetReplacement(a);
    EXPECT_EQ(nullptr, a->GetReplacement()) << "the direct back reference is dropped";
    a->SetReplacement(b);
    b->SetReplacement(c);
    ASSERT_EQ(20, a->GetSize());
    {
        LogCapture log;
        // Would close the ring A, B, C, A. Here the new link is refused with an error and the
        // chain stays as it was.
        c->SetReplacement(a);
        EXPECT_EQ(nullptr, c->GetReplacement());
        EXPECT_EQ(1u, log.CountContaining("lead back"));
    }
    // A cycle written into the fields, as loaded data can hold one.
    c->replacement = a;
    LogCapture log;
    PrintWith(a, "ab", Color{1.0f, 1.0f, 1.0f, 1.0f});
    // One print gives one message, though printing may ask for the replacement more than once.
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(1u, log.CountContaining("already passed"));
    EXPECT_EQ(8, m_Verts->size) << "the walk ends at C, whose data prints";
    log.Clear();
    // At C's size of 20 the width 1.0 is 20 pixels, enough for three advances of 6; at B's size of
    // 10 only one would fit.
    EXPECT_EQ("aaa\naa", U(a->WrapText(S("aaaaa"), 1.0f, 0, true, UIFont::None))) << "C's 20-pixel size";
    EXPECT_EQ(1u, log.Count());
    // Opens the ring again before the fixture takes the fonts down.
    c->replacement = nullptr;
}

TEST_F(UIFontTest, ASettingChangeReappliesTheFontToItsLabelsAndAnAtlasChangeToItsFonts)
{
    UIFont* font = MakeFont();
    UILabel* label = MakeWith<UILabel>("Label");
    label->SetFont(font);
    label->SetText(S("ab"));
    // Processing the text settles the changes made by setting font and text, so a later change
    // flag can come only from the font.
    label->GetProcessedText();
    ASSERT_FALSE(label->GetHasChanged());
    font->SetHorizontalSpacing(1);
    EXPECT_TRUE(label->GetHasChanged());
    label->GetProcessedText();
    // Spacing adds 1 pixel to each advance: 2 x 7 = 14 pixels.
    EXPECT_FLOAT_EQ(1.4f, label->get_relativeSize().x);

    UIAtlas* atlas = MakeWith<UIAtlas>("Atlas");
    atlas->spriteMaterial = MaterialWithTexture(64, 64);
    UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
    entry->name = S("font");
    entry->outer = Rect{0.0f, 0.0f, 64.0f, 64.0f};
    covane::ListAdd(atlas->spriteList, &entry);
    font->bmFont->spriteName = S("font");
    font->SetAtlas(atlas);
    // This lookup also fills the font's cached record, which the atlas change below must drop.
    ASSERT_EQ(entry, font->GetSprite());
    label->GetProcessedText();
    ASSERT_FALSE(label->GetHasChanged());
    atlas->MarkAsDirty();
    EXPECT_TRUE(label->GetHasChanged()) << "the label's font was set again";
    // Reads the field, since GetSprite would look the record up again and hide whether it had been
    // dropped.
    EXPECT_EQ(nullptr, font->sprite) << "the font's cached record was dropped";
    EXPECT_EQ(atlas->spriteMaterial.Get(), label->CallGetMaterial());
}
}
}

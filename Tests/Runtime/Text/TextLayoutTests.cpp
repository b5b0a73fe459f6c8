/*
 * Lays short texts out with TextLayout and checks the quads, cursor positions, lines, bounds and
 * index lists that come back; one test checks the rich text parser by itself. Most layout tests
 * use a static font whose few glyphs have whole-number sizes, so an expected position is a sum of
 * advances that can be worked out by hand. Lay sizes the vertex array, builds the layout over it,
 * then runs Prepare and Layout in that order. The tests read the result from the layout object
 * and, through Quad, from the vertices it wrote.
 */
#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/Text/RichText.h"
#include "Runtime/Text/TextLayout.h"
#include "Tests/Runtime/Text/TextTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// One text laid out; keeps the text and vertices the layout refers to.
struct Laid
{
    UTF16String text;
    dynamic_array<UIVertex> vertices{kMemTempAlloc};
    // Declared after the text and the vertices, so it is destroyed before the storage it was built
    // over.
    std::unique_ptr<TextLayout> layout;
    bool fits = false;

    // Position n's four corners.
    Rectf Quad(int n) const
    {
        // A position takes four vertices even when it draws nothing, so n counts the characters of
        // the whole text, tags and newlines included. Corners 0 and 2 are opposite, which gives
        // the size: position 2 is measured from vertex 8 to vertex 10.
        const UIVertex* v = &vertices[size_t(n) * 4];
        return Rectf(v[0].position.x, v[0].position.y, v[2].position.x - v[0].position.x,
            v[2].position.y - v[0].position.y);
    }
};

class TextLayoutTests : public TextFixture
{
protected:
    // a: 6 wide, b: 6, A and B: 8, space 5; size 10, lines of 12, ascent 8.
    Font& StaticFont()
    {
        // The rects are measured from the baseline with y upwards, hence the negative heights: a
        // reaches from 6 above the baseline down to it. Under an ascent of 8 its top is therefore
        // 2 below the top of the line.
        std::vector<CharacterInfo> glyphs = {Glyph('a', 6.0f, Rectf(0, 6, 6, -6)), Glyph('b', 6.0f, Rectf(0, 8, 6, -8)),
            Glyph('A', 8.0f, Rectf(0, 8, 8, -8)), Glyph('B', 8.0f, Rectf(0, 8, 8, -8)), Glyph(' ', 5.0f),
            Glyph('x', 6.0f, Rectf(0, 6, 6, -6))};
        Font& font = MakeStaticFont(glyphs, 10, 12.0f);
        font.SetAscent(8.0f);
        return font;
    }

    std::unique_ptr<Laid> Lay(Font& font, const char* text, TextLayoutSettings settings = TextLayoutSettings())
    {
        auto laid = std::make_unique<Laid>();
        laid->text = Text(text);
        return Lay(font, std::move(laid), settings);
    }

    // Takes a Laid whose text is already set and hands it back filled. It lives on the heap so
    // that the text and vertices keep their addresses while the pointer is moved from caller to
    // caller.
    std::unique_ptr<Laid> Lay(Font& font, std::unique_ptr<Laid> laid, TextLayoutSettings settings)
    {
        // A zero height means no limit here, so a test that sets only a width learns from fits
        // whether the width was enough.
        if (settings.extents.y == 0.0f)
            settings.extents.y = std::numeric_limits<float>::max();
        // Has to come before the layout is built over the array. "Hi" gives 2 * 4 + 4 = 12
        // vertices.
        laid->vertices.resize_initialized(laid->text.length() * 4 + 4, UIVertex());
        laid->layout = std::make_unique<TextLayout>(laid->text, font, settings, laid->vertices);
        // Layout is not run when Prepare fails, and fits is then false.
        laid->fits = laid->layout->Prepare() && laid->layout->Layout();
        return laid;
    }
};

void ExpectRect(const Rectf& want, const Rectf& got, const char* what)
{
    EXPECT_FLOAT_EQ(want.x, got.x) << what;
    EXPECT_FLOAT_EQ(want.y, got.y) << what;
    EXPECT_FLOAT_EQ(want.width, got.width) << what;
    EXPECT_FLOAT_EQ(want.height, got.height) << what;
}
} // namespace

TEST_F(TextLayoutTests, HiInDejaVuSansAtSixteenLandsOnWholePixels)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    TextLayoutSettings settings;
    settings.pixelCorrect = true;
    std::unique_ptr<Laid> laid = Lay(font, "Hi", settings);
    ASSERT_TRUE(laid->fits);
    // Both glyphs stand on one baseline, as 3 + 12 and 2 + 13 are both 15. The pen is at 12 after
    // the H, and the i begins 1 further in, at 13.
    ExpectRect(Rectf(1, 3, 10, 12), laid->Quad(0), "H");
    ExpectRect(Rectf(13, 2, 2, 13), laid->Quad(1), "i");
    const std::vector<Vector2f>& cursors = laid->layout->GetCursorPositions();
    // One cursor stands before each character and one after the last, so two characters give
    // three.
    ASSERT_EQ(3u, cursors.size());
    EXPECT_EQ(0.0f, cursors[0].x);
    EXPECT_EQ(12.0f, cursors[1].x);
    EXPECT_EQ(16.0f, cursors[2].x);
    ASSERT_EQ(1u, laid->layout->GetLines().size());
    EXPECT_EQ(0, laid->layout->GetLines()[0].startCharIdx);
    EXPECT_EQ(18, laid->layout->GetLines()[0].height);
    EXPECT_EQ(0.0f, laid->layout->GetLines()[0].topY);
    ExpectRect(Rectf(0, 0, 16, 19), laid->layout->GetBounds(), "bounds");
    // Indices 4n+1, 4n+2, 4n, 4n+2, 4n+3, 4n for both characters, in list 0.
    const std::vector<uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(expected, laid->layout->GetIndices(0));

    TextMeshSettings generatorSettings;
    generatorSettings.font = &font;
    generatorSettings.pixelCorrect = true;
    TextMeshGenerator* generator = TextMeshGenerator::Get(Text("Hi"), generatorSettings);
    // Cursor 1 is 12 from the start of the line, so a rect whose corner is (10, 20) moves it to
    // (22, 20).
    const Vector2f cursor = generator->GetCursorPosition(Rectf(10, 20, 100, 50), 1);
    EXPECT_EQ(22.0f, cursor.x);
    EXPECT_EQ(20.0f, cursor.y);
}

TEST_F(TextLayoutTests, RichTextTagsBecomeInvisiblePositions)
{
    Font& font = StaticFont();
    TextLayoutSettings settings;
    settings.richText = true;
    std::unique_ptr<Laid> bold = Lay(font, "<b>ab</b>", settings);
    // The tags keep their positions: 3 + 2 + 4 characters and the end make 10 cursors. The a is
    // position 3, so its indices start from vertex 12, and those of b from 16.
    EXPECT_EQ(10u, bold->layout->GetCursorPositions().size());
    const std::vector<uint16_t> visible = {13, 14, 12, 14, 15, 12, 17, 18, 16, 18, 19, 16};
    EXPECT_EQ(visible, bold->layout->GetIndices(0));
    // Without its closing tag the text is shown as it stands.
    std::unique_ptr<Laid> open = Lay(font, "<b>ab", settings);
    // All five characters now draw, at six indices each.
    EXPECT_EQ(6u, open->layout->GetCursorPositions().size());
    EXPECT_EQ(30u, open->layout->GetIndices(0).size());
}

TEST_F(TextLayoutTests, TagNamesValuesAndNesting)
{
    struct Row
    {
        const char* text;
        // Opening and closing records together, so one matched pair gives 2. Zero means that no
        // tag was accepted.
        size_t records;
        int firstTag;
        ColorRGBA32 color;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    // In the short colour form each digit is doubled, so the 8 of #f008 becomes 0x88, which is
    // 136. A colour that cannot be read leaves white but the tag still counts, while crossed tags
    // or an unknown name leave no records. A quad has two records although it has no closing tag.
    const Row rows[] = {
        {"<b>x</b>", 2, 1, white},
        {"<B>x</B>", 2, 1, white},
        {"<i><b>x</b></i>", 4, 2, white},
        {"<i><b>x</i></b>", 0, 0, white},
        {"<color=#f008>x</color>", 2, 4, ColorRGBA32(255, 0, 0, 136)},
        {"<color=#ff000080>x</color>", 2, 4, ColorRGBA32(255, 0, 0, 128)},
        {"<color=\"red\">x</color>", 2, 4, ColorRGBA32(255, 0, 0, 255)},
        {"<color=junk>x</color>", 2, 4, white},
        {"<size=20>x</size>", 2, 8, white},
        {"<material=2>x</material>", 2, 16, white},
        {"<x>x</x>", 0, 0, white},
        {"</b>", 0, 0, white},
        {"<bold>x</bold>", 0, 0, white},
        {"<quad size=5>", 2, 32 | 8, white},
    };
    for (const Row& row : rows)
    {
        const std::vector<FormatChange> changes = ParseRichText(Text(row.text));
        // Stops the test on a wrong count, because the first record is read below.
        ASSERT_EQ(row.records, changes.size()) << row.text;
        if (changes.empty())
            continue;
        EXPECT_EQ(row.firstTag, changes[0].tag) << row.text;
        EXPECT_EQ(0, changes[0].position) << row.text;
        EXPECT_TRUE(changes[0].color == row.color) << row.text;
    }
    const std::vector<FormatChange> size = ParseRichText(Text("<size=20>x</size>"));
    EXPECT_EQ(20, size[0].size);
    // The opening tag covers positions 0 to 8 and the x is 9, so the closing tag starts at 10.
    EXPECT_EQ(9, size[0].length);
    EXPECT_EQ(10, size[1].position);
    EXPECT_EQ(FormatChange::kSize | FormatChange::kClosing, size[1].tag);
}

TEST_F(TextLayoutTests, AQuadImageTakesItsSizeAndAspectAndAddsAMaterial)
{
    Font& font = StaticFont();
    TextLayoutSettings settings;
    settings.richText = true;
    std::unique_ptr<Laid> laid = Lay(font, "<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>", settings);
    // Material 1 makes the count 2 even though nothing is drawn from list 0.
    EXPECT_EQ(2, laid->layout->GetMaterialCount());
    const Rectf quad = laid->Quad(0);
    // The width is the size times the aspect, 20 * 0.5, and the height is 20 * 1.
    EXPECT_FLOAT_EQ(10.0f, quad.width);
    EXPECT_FLOAT_EQ(20.0f, quad.height);
    EXPECT_EQ(6u, laid->layout->GetIndices(1).size());
    EXPECT_TRUE(laid->layout->GetIndices(0).empty());
    // uv of the top-left corner: (x, y + height).
    EXPECT_FLOAT_EQ(0.5f, laid->vertices[0].uv0.x);
    EXPECT_FLOAT_EQ(1.0f, laid->vertices[0].uv0.y);
}

TEST_F(TextLayoutTests, AMaterialOutsideTheEightListsIsListZeroAfterAWarning)
{
    Font& font = StaticFont();
    TextLayoutSettings settings;
    settings.richText = true;
    for (const char* text : {"<material=-1>x</material>", "<material=8>x</material>"})
    {
        // A new capture for each text, so that each count starts from zero.
        LogCapture log;
        std::unique_ptr<Laid> laid = Lay(font, text, settings);
        EXPECT_EQ(1u, log.CountContaining("Only 8 materials are allowed per TextMesh.")) << text;
        EXPECT_EQ(1, laid->layout->GetMaterialCount()) << text;
        EXPECT_EQ(6u, laid->layout->GetIndices(0).size()) << text;
    }
}

TEST_F(TextLayoutTests, TabsKerningAndAlignment)
{
    Font& font = StaticFont();
    TextLayoutSettings settings;
    settings.tabSize = 4.0f;
    // Tab stops every 4 spaces of 5: b after a tab stands at 20.
    std::unique_ptr<Laid> tab = Lay(font, "a\tb", settings);
    EXPECT_FLOAT_EQ(20.0f, tab->Quad(2).x);

    // The pair is ordered, left character first. It brings B from 8 to 7 in "AB", and from 8 + 5 =
    // 13 to 12 in "A B".
    font.GetKerningValues()[std::make_pair(uint16_t('A'), uint16_t('B'))] = -1.0f;
    std::unique_ptr<Laid> kerned = Lay(font, "AB", settings);
    EXPECT_FLOAT_EQ(7.0f, kerned->Quad(1).x);
    // Spaces keep the previous character: the pair applies across one.
    std::unique_ptr<Laid> spaced = Lay(font, "A B", settings);
    EXPECT_FLOAT_EQ(12.0f, spaced->Quad(2).x);

    TextLayoutSettings right;
    right.alignment = 2;
    std::unique_ptr<Laid> aligned = Lay(font, "ab\na", right);
    // The lines end at x = 0 and grow to the left. Position 1 is the b that ends the first line;
    // the newline takes position 2, so the second line's a is 3.
    EXPECT_FLOAT_EQ(0.0f, aligned->Quad(1).x + aligned->Quad(1).width);
    EXPECT_FLOAT_EQ(0.0f, aligned->Quad(3).x + aligned->Quad(3).width);
    ExpectRect(Rectf(-12, 0, 12, 24), aligned->layout->GetBounds(), "right-aligned bounds");
    TextLayoutSettings centre;
    centre.alignment = 1;
    std::unique_ptr<Laid> centred = Lay(font, "ab", centre);
    // The line is 12 wide and centred on x = 0, so it begins at -6.
    EXPECT_FLOAT_EQ(-6.0f, centred->Quad(0).x);
}

TEST_F(TextLayoutTests, WrappingBreaksBetweenWordsAndNeverBeforeALinesFirstCharacter)
{
    Font& font = StaticFont();
    TextLayoutSettings settings;
    settings.extents.x = 14.0f;
    std::unique_ptr<Laid> words = Lay(font, "ab ab", settings);
    EXPECT_TRUE(words->fits);
    ASSERT_EQ(2u, words->layout->GetLines().size());
    // The first word takes 12 of the 14 units. The space at index 2 stays with the first line, and
    // the second starts at the next word.
    EXPECT_EQ(3, words->layout->GetLines()[1].startCharIdx);
    EXPECT_FLOAT_EQ(0.0f, words->Quad(3).x);
    EXPECT_FLOAT_EQ(12.0f, words->layout->GetCursorPositions()[3].y);
    // One word wider than the line breaks before the character that crosses it.
    std::unique_ptr<Laid> word = Lay(font, "aaa", settings);
    // Two letters take 12 and a third would end at 18, so the break falls before index 2.
    // Splitting a word counts as not fitting.
    EXPECT_FALSE(word->fits);
    ASSERT_EQ(2u, word->layout->GetLines().size());
    EXPECT_EQ(2, word->layout->GetLines()[1].startCharIdx);
    // A first character wider than the line stays where it is.
    settings.extents.x = 4.0f;
    std::unique_ptr<Laid> narrow = Lay(font, "aa", settings);
    EXPECT_FALSE(narrow->fits);
    // Each a is 6 wide against a limit of 4. Breaking before the first one would only leave an
    // empty line, so the first break comes before the second.
    ASSERT_EQ(2u, narrow->layout->GetLines().size());
    EXPECT_EQ(0, narrow->layout->GetLines()[0].startCharIdx);
    EXPECT_EQ(1, narrow->layout->GetLines()[1].startCharIdx);
    EXPECT_GT(narrow->layout->GetLines()[0].height, 0);
}

TEST_F(TextLayoutTests, AFontWithoutLineSpacingStillGivesFiniteVertices)
{
    Font& font = StaticFont();
    font.SetLineSpacing(0.0f);
    std::unique_ptr<Laid> laid = Lay(font, "a\nb", TextLayoutSettings());
    for (const UIVertex& vertex : laid->vertices)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
    // The baseline is the ascent below the top.
    EXPECT_FLOAT_EQ(8.0f - 6.0f, laid->Quad(0).y);
}

TEST_F(TextLayoutTests, ATextLongerThanTheMeshAllowsIsCut)
{
    Font& font = StaticFont();
    auto laid = std::make_unique<Laid>();
    // Indices are 16 bits wide and a character takes four vertices, so one mesh can address no
    // more than 65536 / 4 = 16384 positions.
    const std::string longText(TextLayout::kMaxCharacters + 10, 'a');
    laid->text = Text(longText.c_str());
    LogCapture log;
    laid = Lay(font, std::move(laid), TextLayoutSettings());
    EXPECT_EQ(1u, log.CountContaining("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(TextLayout::kMaxCharacters, laid->layout->GetLimit());
}

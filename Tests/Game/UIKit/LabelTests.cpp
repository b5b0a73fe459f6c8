// Labels: what their setters mark, how they process (wrap, mask, measure),
// how they print (alignment by pivot, shadow and outline) and snap.
#include <string>

#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalizeScale.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "Tests/Game/UIKit/FontFixture.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

covane::String* S(const char* text)
{
    return covane::StringNew(text);
}

// Fixture with one label on the test font and a set of vertex, UV and colour buffers that Fill
// uses again for each print.
class UILabelTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        m_Font = MakeWith<UIFont>("Font");
        m_Font->bmFont = fontfixture::MakeData();
        m_Label = MakeWith<UILabel>("Label");
        m_Label->SetFont(m_Font);
        m_Verts = BufferList<Vector3>::New();
        m_Uvs = BufferList<Vector2>::New();
        m_Cols = BufferList<Color>::New();
    }

    // Processes the label, so that only what follows counts as a change.
    void Settle()
    {
        // Processing runs first and `changed` is reset by hand, because the tests check the two
        // marks separately. A failing ASSERT here leaves only Settle; the calling test goes on.
        m_Label->GetProcessedText();
        m_Label->changed = false;
        ASSERT_FALSE(m_Label->GetHasChanged());
    }

    // Prints into emptied buffers, so the returned count covers this print alone. A glyph takes
    // four vertices: "ab" gives 8.
    int32_t Fill()
    {
        m_Verts->Clear();
        m_Uvs->Clear();
        m_Cols->Clear();
        m_Label->OnFill(m_Verts, m_Uvs, m_Cols);
        return m_Verts->size;
    }

    std::string Processed() { return covane::StringToUTF8(m_Label->GetProcessedText()); }

    UIFont* m_Font = nullptr;
    UILabel* m_Label = nullptr;
    BufferList<Vector3>* m_Verts = nullptr;
    BufferList<Vector2>* m_Uvs = nullptr;
    BufferList<Color>* m_Cols = nullptr;
};

TEST_F(UILabelTest, TheDefaultsAreThoseOfANewLabel)
{
    EXPECT_EQ("", covane::StringToUTF8(m_Label->GetText()));
    EXPECT_TRUE(m_Label->GetEncoding());
    EXPECT_EQ(UIFont::Uncolored, m_Label->GetSymbolStyle());
    EXPECT_EQ(UILabel::EffectNone, m_Label->GetEffectStyle());
    EXPECT_TRUE(Game::SameColor(Color{0.0f, 0.0f, 0.0f, 1.0f}, m_Label->GetEffectColor()));
    EXPECT_TRUE(m_Label->GetMultiLine());
    EXPECT_TRUE(m_Label->legacyMultiline);
}

TEST_F(UILabelTest, AnAbsentOrEqualTextMarksNothing)
{
    m_Label->SetText(S("ab"));
    Settle();
    // A null text is ignored and does not clear the label, unlike an empty string.
    m_Label->SetText(nullptr);
    EXPECT_EQ("ab", covane::StringToUTF8(m_Label->GetText()));
    m_Label->SetText(S("ab"));
    EXPECT_FALSE(m_Label->changed);
    EXPECT_FALSE(m_Label->GetHasChanged());
    // Same length and same letters in another order, so the comparison has to look at the
    // contents.
    m_Label->SetText(S("ba"));
    EXPECT_TRUE(m_Label->changed);
    EXPECT_TRUE(m_Label->GetHasChanged());
}

TEST_F(UILabelTest, SettersMarkOnlyADifference)
{
    Settle();
    // These values equal what a new label already has, so none of the five calls may set a mark.
    m_Label->SetLineWidth(0);
    m_Label->SetSymbolStyle(UIFont::Uncolored);
    m_Label->SetEffectStyle(UILabel::EffectNone);
    m_Label->SetMaxLineCount(0);
    m_Label->SetEncoding(true);
    EXPECT_FALSE(m_Label->changed);
    EXPECT_FALSE(m_Label->GetHasChanged());
    m_Label->SetSymbolStyle(UIFont::None);
    EXPECT_TRUE(m_Label->shouldBeProcessed) << "symbol style is not compared; its setter marks";
    Settle();
    m_Label->SetMaxLineCount(-3);
    EXPECT_EQ(0, m_Label->GetMaxLineCount()) << "-3 differs from 0 and is stored as 0";
}

TEST_F(UILabelTest, APasswordForcesOneLineWithoutEncodingAndTheOthersTurnItOff)
{
    m_Label->SetPassword(true);
    EXPECT_EQ(1, m_Label->GetMaxLineCount());
    EXPECT_FALSE(m_Label->GetEncoding());
    m_Label->SetPassword(false);
    EXPECT_EQ(1, m_Label->GetMaxLineCount()) << "also when switched off";
    EXPECT_FALSE(m_Label->GetEncoding());
    struct Row
    {
        const char* what;
        void (*turnOff)(UILabel*);
    };
    const Row rows[] = {
        {"encoding on", [](UILabel* l) { l->SetEncoding(true); }},
        {"multiLine on", [](UILabel* l) { l->SetMultiLine(true); }},
        {"maxLineCount 1", [](UILabel* l) {
             // Password mode has already set the limit to 1, and the setter passes over an equal
             // value. Writing 2 straight into the field gives it a difference to act on without
             // going through the setter twice.
             l->maxLineCount = 2;
             l->SetMaxLineCount(1);
         }},
    };
    for (const Row& row : rows)
    {
        // Each row switches the password off, so it has to be switched on again for the next one.
        m_Label->SetPassword(true);
        row.turnOff(m_Label);
        EXPECT_FALSE(m_Label->GetPassword()) << row.what;
    }
}

TEST_F(UILabelTest, APasswordShowsOneMaskPerCharacterAndOptionallyTheLast)
{
    m_Label->SetText(S("abb"));
    m_Label->SetPassword(true);
    EXPECT_EQ("***", Processed());
    m_Label->SetShowLastPasswordChar(true);
    EXPECT_EQ("**b", Processed());
    // The one-line limit leaves "ab", of which the first character is masked and the last shown.
    // Masking the whole text first would have ended in "a".
    m_Label->SetText(S("ab\nba"));
    EXPECT_EQ("*b", Processed()) << "cut to one line first";
}

TEST_F(UILabelTest, ALineWidthIsDividedByTheScaleAndIsTheLeastPrintedWidth)
{
    TransformOf(m_Label)->set_localScale(Vector3(20.0f, 20.0f, 1.0f));
    m_Label->SetLineWidth(200);
    m_Label->SetText(S("aaaaaaaaaaaaaaaaaaaaaaaaa"));
    // 200 / 20 leaves 10 font units. Sixteen advances take 9.6 and a seventeenth would take 10.2,
    // so the 25 letters split into 16 and 9.
    EXPECT_EQ("aaaaaaaaaaaaaaaa\naaaaaaaaa", Processed()) << "10 font units hold 16 advances of 0.6";
    const Vector2 size = m_Label->get_relativeSize();
    // The longer line is only 9.6 wide; the line width raises it to 10. The height counts lines.
    EXPECT_FLOAT_EQ(10.0f, size.x);
    EXPECT_FLOAT_EQ(2.0f, size.y);
    m_Label->SetText(S("a"));
    EXPECT_FLOAT_EQ(10.0f, m_Label->get_relativeSize().x) << "at least the line width";
    // A new scale re-wraps: 20 font units at scale 10.
    TransformOf(m_Label)->set_localScale(Vector3(10.0f, 10.0f, 1.0f));
    m_Label->SetText(S("aaaaaaaaaaaaaaaaaaaaaaaaa"));
    // 200 / 10 gives 20 font units and 25 letters need 15, so the text stays on one line.
    EXPECT_EQ("aaaaaaaaaaaaaaaaaaaaaaaaa", Processed());
}

TEST_F(UILabelTest, AnEmptyOrShortTextHasAPrintedSizeOfAtLeastOneUnit)
{
    m_Label->SetText(S(""));
    Vector2 size = m_Label->get_relativeSize();
    EXPECT_FLOAT_EQ(1.0f, size.x);
    EXPECT_FLOAT_EQ(1.0f, size.y);
    m_Label->SetText(S("a"));
    size = m_Label->get_relativeSize();
    // One letter is 0.6 wide and is raised to 1.
    EXPECT_FLOAT_EQ(1.0f, size.x);
    // The doubled backslash puts a backslash and the letter n into the string, not a line break.
    m_Label->SetText(S("aaa\\nbb"));
    EXPECT_EQ("aaa\nbb", Processed()) << "escaped line breaks become real ones";
    size = m_Label->get_relativeSize();
    // Three advances of 0.6, the longer of the two lines, and above the least size of 1.
    EXPECT_FLOAT_EQ(1.8f, size.x);
    EXPECT_FLOAT_EQ(2.0f, size.y);
    m_Label->SetFont(nullptr);
    size = m_Label->get_relativeSize();
    EXPECT_FLOAT_EQ(1.0f, size.x) << "without a font";
}

TEST_F(UILabelTest, AShadowCopiesThePrintOnceAndAnOutlineFourTimes)
{
    m_Label->SetText(S("ab"));
    m_Label->SetColor(Color{1.0f, 1.0f, 1.0f, 0.5f});
    m_Label->SetPivot(UIWidget::TopLeft);
    EXPECT_EQ(8, Fill());
    m_Label->SetEffectStyle(UILabel::Shadow);
    m_Label->SetEffectColor(Color{0.0f, 0.0f, 1.0f, 0.8f});
    // Two glyphs give 8 vertices, and the shadow doubles that. Vertices 0 to 7 are the copy, 8 to
    // 15 the text, so index 8 is compared with index 0.
    ASSERT_EQ(16, Fill());
    // The shifted copy comes first, one font pixel right and down, in the
    // effect colour with the label's alpha; the text is drawn over it.
    EXPECT_NEAR((*m_Verts)[8].x + 0.1f, (*m_Verts)[0].x, 1e-6f);
    EXPECT_NEAR((*m_Verts)[8].y - 0.1f, (*m_Verts)[0].y, 1e-6f);
    // The effect's alpha of 0.8 times the label's 0.5.
    EXPECT_NEAR(0.4f, (*m_Cols)[0].a, 1e-6f);
    EXPECT_NEAR(1.0f, (*m_Cols)[0].b, 1e-6f);
    EXPECT_NEAR(0.5f, (*m_Cols)[8].a, 1e-6f);
    m_Label->SetEffectStyle(UILabel::Outline);
    // Four copies and the text make 5 * 8 vertices; the text therefore starts at index 32.
    ASSERT_EQ(40, Fill());
    EXPECT_NEAR(1.0f, (*m_Cols)[39].r, 1e-6f) << "the text itself comes last";
    // The four copies lie diagonally around the text.
    const float dx[] = {0.1f, -0.1f, 0.1f, -0.1f};
    const float dy[] = {-0.1f, 0.1f, 0.1f, -0.1f};
    for (int pass = 0; pass < 4; ++pass)
    {
        EXPECT_NEAR((*m_Verts)[32].x + dx[pass], (*m_Verts)[pass * 8].x, 1e-6f) << pass;
        EXPECT_NEAR((*m_Verts)[32].y + dy[pass], (*m_Verts)[pass * 8].y, 1e-6f) << pass;
    }
    // The outline is still set here; a scale of 0 on one axis alone is enough to leave it out.
    TransformOf(m_Label)->set_localScale(Vector3(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(8, Fill()) << "no effect on a flattened label";
}

TEST_F(UILabelTest, AnEffectColourMarksOnlyWithAnEffect)
{
    Settle();
    // Without an effect the colour is not visible, so neither a redraw nor new processing is
    // called for.
    m_Label->SetEffectColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(m_Label->changed);
    EXPECT_FALSE(m_Label->shouldBeProcessed);
    m_Label->SetEffectStyle(UILabel::Shadow);
    Settle();
    // Differs from the colour set before, so with the shadow on it has to mark the label.
    m_Label->SetEffectColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_TRUE(m_Label->changed);
    EXPECT_TRUE(m_Label->GetHasChanged());
}

TEST_F(UILabelTest, ThePivotColumnChoosesTheAlignment)
{
    // Two lines, "aaa" and "a": the short one moves with the alignment.
    m_Label->SetText(S("aaa\na"));
    struct Row
    {
        int32_t pivot;
        float shortLineX;
    };
    // The lines are 1.8 and 0.6 wide. Centred, the short one starts at (1.8 - 0.6) / 2 = 0.6,
    // right-aligned at 1.2. The row of the pivot makes no difference.
    const Row rows[] = {{UIWidget::TopLeft, 0.0f}, {UIWidget::Left, 0.0f}, {UIWidget::BottomLeft, 0.0f},
        {UIWidget::Top, 0.6f}, {UIWidget::Center, 0.6f}, {UIWidget::Bottom, 0.6f}, {UIWidget::TopRight, 1.2f},
        {UIWidget::Right, 1.2f}, {UIWidget::BottomRight, 1.2f}};
    for (const Row& row : rows)
    {
        m_Label->SetPivot(row.pivot);
        ASSERT_EQ(16, Fill());
        // Vertex 3 lies on the left edge of the first glyph and vertex 15 on that of the fourth,
        // the lone "a". The long line starts at 0 for each pivot, as the pivot only aligns lines
        // against each other here.
        EXPECT_NEAR(0.0f, (*m_Verts)[3].x, 1e-6f) << row.pivot;
        EXPECT_NEAR(row.shortLineX, (*m_Verts)[15].x, 1e-6f) << "pivot " << row.pivot;
    }
}

TEST_F(UILabelTest, PositionsSnapToPixelsOnlyAtThePixelPerfectScaleAndUpright)
{
    m_Font->SetHorizontalSpacing(1);
    // A letter advances 6 pixels plus the spacing of 1, so three make 21.
    m_Label->SetText(S("aaa"));  // 21 pixels wide, 10 high
    KemraEngine::Transform* transform = TransformOf(m_Label);
    transform->set_localScale(Vector3(10.0f, 10.0f, 1.0f));
    transform->set_localPosition(Vector3(3.7f, 2.2f, 0.4f));
    m_Label->MakePositionPerfect();
    Vector3 at = transform->get_localPosition();
    EXPECT_FLOAT_EQ(3.5f, at.x) << "odd width, centre pivot: a half pixel";
    // The height of 10 is even, so y lands on a whole pixel, and 2.2 goes up to 3 instead of to
    // the nearest.
    EXPECT_FLOAT_EQ(3.0f, at.y);
    EXPECT_FLOAT_EQ(0.0f, at.z);

    transform->set_localPosition(Vector3(3.7f, 2.2f, 0.0f));
    transform->set_localRotation(KemraEngine::Quaternion::Euler(0.0f, 0.0f, 30.0f));
    m_Label->MakePositionPerfect();
    at = transform->get_localPosition();
    EXPECT_FLOAT_EQ(3.7f, at.x) << "a rotated label stays where it is";
    // The rotation is undone first, so that the scale of 12 is the only thing left to prevent
    // snapping. x is still the 3.7 set above, as neither call moved it.
    transform->set_localRotation(KemraEngine::Quaternion::get_identity());
    transform->set_localScale(Vector3(12.0f, 12.0f, 1.0f));
    m_Label->MakePositionPerfect();
    EXPECT_FLOAT_EQ(3.7f, transform->get_localPosition().x) << "not at the pixel-perfect scale";

    // Sets the scale back to the font's 10 before it snaps, so the position that was refused at 12
    // now moves to 3.5.
    m_Label->MakePixelPerfect();
    const Vector3 scale = transform->get_localScale();
    EXPECT_FLOAT_EQ(10.0f, scale.x);
    EXPECT_FLOAT_EQ(10.0f, scale.y);
    EXPECT_FLOAT_EQ(3.5f, transform->get_localPosition().x);
}

TEST_F(UILabelTest, OlderDataConvertsAtStart)
{
    m_Label->legacyLineWidth = 120.5f;
    m_Label->legacyMultiline = false;
    // Start moves the old values into the present fields: the width is rounded to a whole number,
    // and a label that was not multiline gets a limit of one line. The old fields then go back to
    // 0 and true, the values that ask for no conversion.
    m_Label->OnStart();
    EXPECT_EQ(120, m_Label->GetLineWidth()) << "halves to even";
    EXPECT_EQ(0.0f, m_Label->legacyLineWidth);
    EXPECT_EQ(1, m_Label->GetMaxLineCount());
    EXPECT_TRUE(m_Label->legacyMultiline);
}

// The width fit reads the label's own line limit and font: a one-line label
// narrows from 20 until its text fits the wrap width lineWidth / scale x.
TEST_F(UILabelTest, TheWidthFitNarrowsARealLabelUntilItsTextFitsOneLine)
{
    m_Label->SetText(S("aaaa bbbb"));  // 9 glyphs of 0.6: 5.4 font units
    m_Label->SetLineWidth(100);
    m_Label->SetMaxLineCount(1);
    auto* transform = static_cast<KemraEngine::Transform*>(m_Label->get_transform());
    transform->set_localScale(Vector3(20.0f, 10.0f, 1.0f));
    UILocalizeScale* fit = m_Label->get_gameObject()->AddComponent<UILocalizeScale>();
    // 100 / 19 = 5.26 still wraps; 100 / 18 = 5.56 holds the line.
    EXPECT_FLOAT_EQ(18.0f, fit->FitWidth());
    // FitWidth only returns the width it found; the label's scale and line limit are the same
    // after the call.
    EXPECT_FLOAT_EQ(20.0f, transform->get_localScale().x);
    EXPECT_EQ(1, m_Label->GetMaxLineCount());
}
}
}

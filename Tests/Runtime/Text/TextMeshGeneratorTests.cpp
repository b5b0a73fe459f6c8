/*
 * Exercises the cache behind TextMeshGenerator::Get, then the mesh, the cursor queries and the
 * module interface that answer from a generator. The fixture makes one static font and settings
 * that name it, and the tests change copies of those settings to see which requests share a
 * generator. Age is counted in frames of the fake clock, so a test sets m_Clock.frameCount before
 * it calls GarbageCollect. Pointers returned by Get are borrowed: a collection or a Flush may
 * delete what they point to.
 */
#include <string>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Tests/Runtime/Text/TextTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TextMeshGeneratorTests : public TextFixture
{
protected:
    void SetUp() override
    {
        // Runs first because it installs the graphics device under which the font is then made.
        TextFixture::SetUp();
        // a: 6 wide, size 10, lines of 12, ascent 8.
        std::vector<CharacterInfo> glyphs = {Glyph('a', 6.0f, Rectf(0, 6, 6, -6)), Glyph(' ', 5.0f)};
        // The fixture's object list owns the font. TearDown flushes the generators before it
        // deletes the font they were made with.
        m_Font = &MakeStaticFont(glyphs, 10, 12.0f);
        m_Font->SetAscent(8.0f);
        m_Settings.font = m_Font;
    }

    TextMeshGenerator* Get(const char* text, const TextMeshSettings& settings)
    {
        return TextMeshGenerator::Get(Text(text), settings);
    }

    Font* m_Font = nullptr;
    TextMeshSettings m_Settings;
};
} // namespace

TEST_F(TextMeshGeneratorTests, EqualTextAndSettingsShareOneGeneratorAndAnyChangeMakesAnother)
{
    TextMeshGenerator* first = Get("aa", m_Settings);
    EXPECT_EQ(first, Get("aa", m_Settings));
    EXPECT_NE(first, Get("aaa", m_Settings));
    TextMeshSettings translucent = m_Settings;
    // A difference in alpha alone is enough to need another generator.
    translucent.color.a = 254;
    EXPECT_NE(first, Get("aa", translucent));
    TextMeshSettings wrapped = m_Settings;
    wrapped.wordWrapWidth = 5.0f;
    EXPECT_NE(first, Get("aa", wrapped));
    // "aa" and "aaa" with the plain settings, then the translucent and the wrapped one; the
    // repeated request added nothing.
    EXPECT_EQ(4, TextMeshGenerator::GetCachedCount());
}

TEST_F(TextMeshGeneratorTests, AnyAnchorMatchesACachedGeneratorAndANewOneStoresAnchorZero)
{
    TextMeshSettings centred = m_Settings;
    centred.anchor = 4;
    centred.alignment = 3;
    // Anchors number a grid of three columns, so anchor 4 is column 4 % 3 = 1.
    TextMeshGenerator* made = Get("aa", centred);
    // Alignment 3 takes the anchor's column.
    EXPECT_EQ(1, made->GetSettings().alignment);
    TextMeshSettings any = m_Settings;
    any.anchor = TextMeshGenerator::kAnyAnchor;
    any.alignment = 2;
    // The request asks for alignment 2 and the cached generator has 1, so with any anchor the
    // alignment does not have to match either.
    EXPECT_EQ(made, Get("aa", any));
    // No generator has this text yet, so one is made. The any-anchor value is for lookups and is
    // replaced by 0 in what is stored.
    TextMeshGenerator* fresh = Get("a a", any);
    EXPECT_EQ(0, fresh->GetSettings().anchor);
}

TEST_F(TextMeshGeneratorTests, AGeneratorUnusedForSixFramesGoesAtTheSixthCollection)
{
    Get("idle", m_Settings);
    Get("busy", m_Settings);
    // The clock itself is the loop variable, so each collection sees the frame being counted.
    for (m_Clock.frameCount = 1; m_Clock.frameCount <= 5; ++m_Clock.frameCount)
    {
        TextMeshGenerator::GarbageCollect();
        // Comes after the collection of frame 3 and renews only "busy", which is then three frames
        // old at frame 6.
        if (m_Clock.frameCount == 3)
            Get("busy", m_Settings);
    }
    // Five frames idle: kept.
    m_Clock.frameCount = 5;
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(2, TextMeshGenerator::GetCachedCount());
    m_Clock.frameCount = 6;
    TextMeshGenerator::GarbageCollect();
    ASSERT_EQ(1, TextMeshGenerator::GetCachedCount());
    // The lookup itself counts as a use and moves the last used frame from 3 to 6. That is why
    // "busy" is still there at 11, five frames later, and gone at 12.
    EXPECT_EQ(6, Get("busy", m_Settings)->GetLastUsedFrame());
    m_Clock.frameCount = 11;
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(1, TextMeshGenerator::GetCachedCount());
    m_Clock.frameCount = 12;
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
}

TEST_F(TextMeshGeneratorTests, ManyTextsAreFoundAgainAfterACollectionAndAnyAnchorTakesTheFirstMade)
{
    // More texts than the lookup has buckets: several share one.
    std::vector<std::string> texts;
    std::vector<TextMeshGenerator*> made;
    for (int i = 0; i < 700; ++i)
    {
        std::string text;
        // Ten bits tell 1024 numbers apart, so the 700 texts all differ. The lowest bit comes
        // first: 5 becomes a, space, a and seven more spaces.
        for (int bit = 0; bit < 10; ++bit)
            text += (i >> bit) & 1 ? 'a' : ' ';
        texts.push_back(text);
        made.push_back(Get(text.c_str(), m_Settings));
    }
    ASSERT_EQ(700, TextMeshGenerator::GetCachedCount());
    // Every third text stays in use; the rest go at the sixth collection.
    for (m_Clock.frameCount = 1; m_Clock.frameCount <= 6; ++m_Clock.frameCount)
    {
        // The lookups come before the collection, so these texts have an age of zero when it runs.
        for (size_t i = 0; i < texts.size(); i += 3)
            EXPECT_EQ(made[i], Get(texts[i].c_str(), m_Settings));
        TextMeshGenerator::GarbageCollect();
    }
    // Indices 0, 3 and so on up to 699 make 699 / 3 + 1 = 234 texts.
    ASSERT_EQ(234, TextMeshGenerator::GetCachedCount());
    for (size_t i = 0; i < texts.size(); i += 3)
        EXPECT_EQ(made[i], Get(texts[i].c_str(), m_Settings));
    // An unchanged count shows that the lookups found the old generators and made no new ones.
    EXPECT_EQ(234, TextMeshGenerator::GetCachedCount());

    TextMeshSettings centred = m_Settings;
    centred.anchor = 4;
    TextMeshSettings corner = m_Settings;
    corner.anchor = 8;
    // The texts above are ten characters long, so these two are the only generators for "a".
    TextMeshGenerator* first = Get("a", centred);
    TextMeshGenerator* second = Get("a", corner);
    ASSERT_NE(first, second);
    TextMeshSettings any = m_Settings;
    any.anchor = TextMeshGenerator::kAnyAnchor;
    // This lookup also renews the first generator, at frame 7.
    EXPECT_EQ(first, Get("a", any));
    // Once the first is collected the second is the first match.
    for (++m_Clock.frameCount; m_Clock.frameCount <= 14; ++m_Clock.frameCount)
    {
        Get("a", corner);
        TextMeshGenerator::GarbageCollect();
    }
    EXPECT_EQ(second, Get("a", any));
    TextMeshGenerator::Flush();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
    // The flush has to empty the lookup as well as the generators, or this request would find a
    // deleted one.
    EXPECT_NE(nullptr, Get("a", any));
    EXPECT_EQ(1, TextMeshGenerator::GetCachedCount());
}

TEST_F(TextMeshGeneratorTests, TheMeshHasFourVerticesPerCharacterPlusFourAndTheTextBounds)
{
    TextMeshGenerator* generator = Get("a a", m_Settings);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(61, mesh->GetHideFlags());
    // Three characters give 3 * 4 + 4 vertices. The space draws nothing, so the indices are those
    // of two letters, 2 * 6 = 12.
    EXPECT_EQ(16u, mesh->GetVertexCount());
    EXPECT_EQ(1, mesh->GetSubMeshCount());
    EXPECT_EQ(12u, mesh->GetSubMeshFull(0).indexCount);
    const Rectf bounds = generator->GetBounds();
    // The advances add up to 6 + 5 + 6 = 17. The mesh box holds a centre and half sizes, hence 8.5
    // and 6 below.
    EXPECT_FLOAT_EQ(17.0f, bounds.width);
    EXPECT_FLOAT_EQ(12.0f, bounds.height);
    EXPECT_FLOAT_EQ(8.5f, mesh->GetLocalAABB().m_Center.x);
    EXPECT_FLOAT_EQ(6.0f, mesh->GetLocalAABB().m_Extent.y);
    // Deleting the generator deletes its mesh.
    const int32_t meshID = mesh->GetInstanceID();
    TextMeshGenerator::Flush();
    EXPECT_EQ(nullptr, Object::IDToPointer(meshID));
}

TEST_F(TextMeshGeneratorTests, ASizeOverrideOnAStaticFontWarnsOncePerNewGenerator)
{
    TextMeshSettings sized = m_Settings;
    sized.fontSize = 20;
    LogCapture log;
    TextMeshGenerator* generator = Get("aa", sized);
    // The override is dropped from the stored settings, yet the same request with size 20 still
    // finds this generator and gives no second warning.
    EXPECT_EQ(0, generator->GetSettings().fontSize);
    EXPECT_EQ(generator, Get("aa", sized));
    EXPECT_EQ(1u, log.CountContaining("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextMeshGeneratorTests, CursorPositionsClampAndPointsMapToTheNearestCharacter)
{
    TextMeshGenerator* generator = Get("aa\naa", m_Settings);
    const Rectf rect(100, 50, 200, 100);
    struct PositionRow
    {
        int index;
        Vector2f expected;
    };
    // The newline is position 2, so index 3 starts the second line, 12 lower. Index -3 is taken as
    // 0 and 99 as 5, the end of the text at 100 + 12.
    const PositionRow positions[] = {
        {-3, Vector2f(100, 50)}, {1, Vector2f(106, 50)}, {3, Vector2f(100, 62)}, {99, Vector2f(112, 62)}};
    for (const PositionRow& row : positions)
    {
        const Vector2f got = generator->GetCursorPosition(rect, row.index);
        EXPECT_FLOAT_EQ(row.expected.x, got.x) << row.index;
        EXPECT_FLOAT_EQ(row.expected.y, got.y) << row.index;
    }
    struct IndexRow
    {
        Vector2f point;
        int expected;
    };
    // The first line has cursors at 100, 106 and 112, so the choice between the last two changes
    // at 109. Above the text x plays no part: 105 is nearest to 106, but the answer is 0.
    const IndexRow hits[] = {
        {Vector2f(90, 55), 0},    // left of the first line
        {Vector2f(107, 55), 1},   // nearer the cursor at 106
        {Vector2f(110, 55), 2},   // nearer the end of the first line
        {Vector2f(102, 65), 3},   // second line, its first character
        {Vector2f(500, 65), 5},   // right of the last line
        {Vector2f(105, 10), 0},   // above the text
    };
    for (const IndexRow& row : hits)
        EXPECT_EQ(row.expected, generator->GetCursorIndex(rect, row.point)) << row.point.x << ", " << row.point.y;
}

TEST_F(TextMeshGeneratorTests, TheTextOffsetFollowsTheAnchor)
{
    const Rectf rect(10, 20, 100, 50);
    struct Row
    {
        int anchor;
        Vector2f expected;
    };
    // The line is 12 high, which leaves 50 - 12 = 38 free: half of it gives 20 + 19 = 39 and all
    // of it 58. The text's width is not taken off, so x is the rect's left edge, centre or right
    // edge.
    const Row rows[] = {{0, Vector2f(10, 20)}, {4, Vector2f(60, 39)}, {8, Vector2f(110, 58)}};
    for (const Row& row : rows)
    {
        TextMeshSettings settings = m_Settings;
        settings.anchor = row.anchor;
        const Vector2f offset = Get("a", settings)->GetTextOffset(rect);
        EXPECT_FLOAT_EQ(row.expected.x, offset.x) << row.anchor;
        EXPECT_FLOAT_EQ(row.expected.y, offset.y) << row.anchor;
    }
}

TEST_F(TextMeshGeneratorTests, TheModulesOperationsAnswerFromTheGenerator)
{
    RegisterTextRenderingModule();
    TextRendering::ITextRendering* module = GetITextRendering();
    ASSERT_NE(nullptr, module);
    TextMeshGenerator* generator = module->GetGenerator(Text("aa"), m_Font, 0, 0, 0.0f, 4.0f, 1.0f, false, false,
        ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(106.0f, module->GetCursorPosition(*generator, Rectf(100, 0, 50, 50), 1).x);
    // The point is 11 into the text, nearer the cursor at 12 than the one at 6.
    EXPECT_EQ(2, module->GetCursorIndex(*generator, Rectf(100, 0, 50, 50), Vector2f(111, 5)));
    // One letter takes 6 of the 7 units and a second would end at 12.
    EXPECT_EQ(1, module->GetCharacterCountThatFits(m_Font, Text("aaa"), 7.0f, 0, 0));
    EXPECT_EQ(generator->GetMesh(), module->GetGeneratorMesh(*generator));
    EXPECT_FLOAT_EQ(12.0f, module->GetGeneratorBounds(*generator).width);
    EXPECT_EQ(nullptr, module->GetFontTexture(*m_Font));
    // Unloading unused assets empties the cache; so does shutting the module down.
    GlobalCallbacks::Get().unloadUnusedAssets.Invoke();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
    // Puts a generator back in the cache, so that the zero below comes from the shutdown and not
    // from the earlier unload.
    module->GetGenerator(Text("aa"), m_Font, 0, 0, 0.0f, 4.0f, 1.0f, false, false, ColorRGBA32(), 1.0f, 0, 0);
    UnregisterTextRenderingModule();
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
}

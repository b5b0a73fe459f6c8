// Sliced and tiled sprites, the sprite-kind helper and the sprite bounds.
#include <cmath>
#include <string>
#include <vector>

#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UITiledSprite.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Plain copies of the fill buffers, so that the tests can index and iterate them as standard
// vectors. Colours are counted but not kept.
struct Filled
{
    std::vector<Vector3> verts;
    std::vector<Vector2> uvs;
};

// Every sprite of a test hangs under one root and shares one atlas, both built on first use. A
// change to the atlas, such as its pixel size, therefore reaches the sprites that the same test
// made earlier.
class UISlicedSpriteTest : public UIKitTest
{
protected:
    // An atlas over a 256 x 256 page in pixels: "frame" (0, 0, 32, 32) with
    // an 8 px border, "plain" without a border, "tile" a 16 px square.
    UIAtlas* KitAtlas()
    {
        if (m_Atlas != nullptr)
            return m_Atlas;
        // The member has to be set before the first AddRecord, which appends to the list of
        // m_Atlas.
        m_Atlas = MakeWith<UIAtlas>("Atlas");
        m_Atlas->spriteMaterial = MaterialWithTexture(256, 256);
        AddRecord("frame", Rect{0.0f, 0.0f, 32.0f, 32.0f}, Rect{8.0f, 8.0f, 16.0f, 16.0f});
        AddRecord("plain", Rect{40.0f, 0.0f, 4.0f, 4.0f}, Rect{40.0f, 0.0f, 4.0f, 4.0f});
        AddRecord("tile", Rect{64.0f, 0.0f, 16.0f, 16.0f}, Rect{64.0f, 0.0f, 16.0f, 16.0f});
        return m_Atlas;
    }
    // Both rectangles are x, y, width and height in page pixels, and the border is the gap between
    // them. For "frame" the left gap is 8 - 0 = 8 and the right gap is 32 - (8 + 16) = 8. Equal
    // rectangles mean no border.
    void AddRecord(const char* name, Rect outer, Rect inner)
    {
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew(name);
        entry->outer = outer;
        entry->inner = inner;
        covane::ListAdd(m_Atlas->spriteList, &entry);
    }
    template<class T = UISlicedSprite>
    T* Make(const char* spriteName, Vector3 scale, int32_t pivot = UIWidget::TopLeft)
    {
        if (m_Root == nullptr)
            m_Root = MakeObject("UI Root");
        T* sprite = MakeWith<T>(spriteName, m_Root);
        sprite->SetSpriteName(covane::StringNew(spriteName));
        sprite->SetAtlas(KitAtlas());
        sprite->SetPivot(pivot);
        // The local scale is the sprite's size in pixels, while the fill writes vertices as
        // fractions of that size. An 8 px border on a scale of 100 therefore ends at 0.08.
        TransformOf(sprite)->set_localScale(scale);
        return sprite;
    }
    // Runs the fill straight into fresh buffers, without drawing a frame. The size checks are
    // EXPECT because a fatal ASSERT can't be used in a function that returns a value.
    static Filled Fill(UISprite* sprite)
    {
        auto* verts = BufferList<Vector3>::New();
        auto* uvs = BufferList<Vector2>::New();
        auto* cols = BufferList<KemraEngine::Color>::New();
        sprite->CallOnFill(verts, uvs, cols);
        Filled out;
        for (int32_t i = 0; i < verts->size; ++i)
            out.verts.push_back((*verts)[i]);
        for (int32_t i = 0; i < uvs->size; ++i)
            out.uvs.push_back((*uvs)[i]);
        EXPECT_EQ(verts->size, cols->size);
        EXPECT_EQ(verts->size, uvs->size);
        return out;
    }
    // The column and row edges of a nine-cell fill (column by column, each
    // from the top; a quad's vertices run top right, bottom right, bottom
    // left, top left).
    static std::vector<float> ColumnEdges(const Filled& f)
    {
        // A column is three cells of four vertices, so the top cells of the columns start at 0, 12
        // and 24. Vertex 3 gives the left edge of the first one, and the top right vertices 0, 12
        // and 24 give the right edges. The caller must have checked that there are 36 vertices.
        return {f.verts[3].x, f.verts[0].x, f.verts[12].x, f.verts[24].x};
    }
    static std::vector<float> RowEdges(const Filled& f)
    {
        // Stays in the first column: the top of cell 0, then the bottom right vertices 1, 5 and 9
        // of its three cells.
        return {f.verts[0].y, f.verts[1].y, f.verts[5].y, f.verts[9].y};
    }

    UIAtlas* m_Atlas = nullptr;
};

void ExpectEdges(const std::vector<float>& expected, const std::vector<float>& actual, const std::string& what)
{
    // A fatal failure leaves only this helper, and the calling test goes on. The check keeps the
    // loop from reading past the shorter list.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " edge " << i;
}

TEST_F(UISlicedSpriteTest, CellsKeepTheBordersAtTheirPixelSize)
{
    const struct
    {
        const char* name;
        Vector3 scale;
        int32_t pivot;
        // An inner edge is 8 px over the scale: 8 / 100 = 0.08 and 1 - 0.08 = 0.92. At a width of
        // 10 each border takes 0.8, so the centre column shrinks to nothing and the sprite spans
        // 1.6. A left pivot keeps 0 fixed and ends at 1.6, a right pivot keeps 1 fixed and starts
        // at 1 - 1.6 = -0.6.
        std::vector<float> columns;
        // Rows run downward from 0 to -1, with 8 / 50 = 0.16 for a border. At a height of 10 with
        // a bottom pivot, -1 stays fixed and the top moves to -1 + 1.6 = 0.6.
        std::vector<float> rows;
    } cases[] = {
        {"100 x 50", {100.0f, 50.0f, 1.0f}, UIWidget::TopLeft, {0.0f, 0.08f, 0.92f, 1.0f}, {0.0f, -0.16f, -0.84f, -1.0f}},
        {"twice as wide: corners stay 8 px", {200.0f, 50.0f, 1.0f}, UIWidget::TopLeft, {0.0f, 0.04f, 0.96f, 1.0f},
            {0.0f, -0.16f, -0.84f, -1.0f}},
        {"narrower than its borders grows right", {10.0f, 50.0f, 1.0f}, UIWidget::TopLeft, {0.0f, 0.8f, 0.8f, 1.6f},
            {0.0f, -0.16f, -0.84f, -1.0f}},
        {"with a right pivot it grows left", {10.0f, 50.0f, 1.0f}, UIWidget::Right, {-0.6f, 0.2f, 0.2f, 1.0f},
            {0.0f, -0.16f, -0.84f, -1.0f}},
        {"shorter than its borders with a bottom pivot grows up", {100.0f, 10.0f, 1.0f}, UIWidget::Bottom,
            {0.0f, 0.08f, 0.92f, 1.0f}, {0.6f, -0.2f, -0.2f, -1.0f}},
    };
    for (const auto& c : cases)
    {
        UISlicedSprite* sprite = Make("frame", c.scale, c.pivot);
        const Filled f = Fill(sprite);
        // Fatal, because the edge helpers read up to vertex 24 without a check of their own.
        ASSERT_EQ(36u, f.verts.size()) << c.name;
        ExpectEdges(c.columns, ColumnEdges(f), std::string(c.name) + " columns");
        ExpectEdges(c.rows, RowEdges(f), std::string(c.name) + " rows");
    }
}

TEST_F(UISlicedSpriteTest, TextureCoordinatesFollowTheInnerAndOuterRectangles)
{
    UISlicedSprite* sprite = Make("frame", Vector3(100.0f, 50.0f, 1.0f));
    const Filled f = Fill(sprite);
    // The top-left corner cell: from the outer top-left to the inner one
    // (texture y upward: the page's top row is 1).
    EXPECT_NEAR(8.0f / 256.0f, f.uvs[0].x, 1e-6f);
    EXPECT_NEAR(1.0f, f.uvs[0].y, 1e-6f);
    EXPECT_NEAR(1.0f - 8.0f / 256.0f, f.uvs[1].y, 1e-6f);
    EXPECT_NEAR(0.0f, f.uvs[2].x, 1e-6f);
    // The bottom-right cell ends at the outer bottom-right.
    EXPECT_NEAR(32.0f / 256.0f, f.uvs[32].x, 1e-6f);
    // The bottom-right cell is the ninth, so its vertices start at 8 * 4 = 32, with the bottom
    // right one at 33.
    EXPECT_NEAR(1.0f - 32.0f / 256.0f, f.uvs[33].y, 1e-6f);
}

TEST_F(UISlicedSpriteTest, OneQuadWithoutABorderAndEightCellsWithoutTheCentre)
{
    EXPECT_EQ(4u, Fill(Make("plain", Vector3(100.0f, 50.0f, 1.0f))).verts.size());
    UISlicedSprite* hollow = Make("frame", Vector3(100.0f, 50.0f, 1.0f));
    // Cleared first, so that the mark checked below can only come from SetFillCenter.
    hollow->changed = false;
    hollow->SetFillCenter(false);
    EXPECT_TRUE(hollow->changed);
    EXPECT_EQ(32u, Fill(hollow).verts.size());
}

TEST_F(UISlicedSpriteTest, AZeroScaleOnEitherAxisWritesNoGeometry)
{
    // Vertices are pixel sizes divided by the scale, so a zero on one axis has no finite result
    // even when the other axis is fine. Both sprite kinds are tried on both axes.
    for (const Vector3 scale : {Vector3(0.0f, 40.0f, 1.0f), Vector3(100.0f, 0.0f, 1.0f)})
    {
        EXPECT_TRUE(Fill(Make("frame", scale)).verts.empty()) << scale.x << " x " << scale.y;
        EXPECT_TRUE(Fill(Make<UITiledSprite>("tile", scale)).verts.empty()) << "tiled " << scale.x << " x " << scale.y;
    }
    // A sliced sprite's scale counts from 0: a negative one is none.
    EXPECT_TRUE(Fill(Make("frame", Vector3(-5.0f, 40.0f, 1.0f))).verts.empty());
    // A positive scale with the same record still gives all nine cells, which shows that the empty
    // results above come from the scale.
    const Filled opened = Fill(Make("frame", Vector3(100.0f, 40.0f, 1.0f)));
    ASSERT_EQ(36u, opened.verts.size());
    for (const Vector3& v : opened.verts)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST_F(UISlicedSpriteTest, BorderIsInPixelsAndOnlyAScaleChangeMarksTheSprite)
{
    UISlicedSprite* sprite = Make("frame", Vector3(100.0f, 50.0f, 1.0f));
    const KemraEngine::Vector4 border = sprite->CallBorder();
    EXPECT_EQ(8.0f, border.x);
    EXPECT_EQ(8.0f, border.y);
    EXPECT_EQ(8.0f, border.z);
    EXPECT_EQ(8.0f, border.w);
    // The pixel size belongs to the shared atlas, so the existing sprite's border doubles from 8
    // to 16 without being set up again.
    KitAtlas()->SetPixelSize(2.0f);
    EXPECT_EQ(16.0f, sprite->CallBorder().x);
    EXPECT_EQ(0.0f, Make<UITiledSprite>("tile", Vector3(10.0f, 10.0f, 1.0f))->CallBorder().x);

    // Takes in the sprite's current rectangles and scale, so that the calls below start from a
    // settled state.
    sprite->CallUpdateUVs(false);
    sprite->changed = false;
    // The forced call reports true and still leaves the changed flag alone. The unforced call
    // further down sets the flag, because the scale went from 100 to 120.
    EXPECT_TRUE(sprite->CallUpdateUVs(true));
    EXPECT_FALSE(sprite->changed) << "new rectangles alone do not mark it";
    TransformOf(sprite)->set_localScale(Vector3(120.0f, 50.0f, 1.0f));
    sprite->CallUpdateUVs(false);
    EXPECT_TRUE(sprite->changed);
}

TEST_F(UISlicedSpriteTest, PixelPerfectMakesWholePositionsAndEvenOrWholeSizes)
{
    // The odd sizes 101 and 37 drop to the even 100 and 36. Position halves go to the even
    // neighbour, 1.5 to 2 and 2.5 to 2, and the depth of 0.4 becomes 0.
    UISlicedSprite* sliced = Make("frame", Vector3(101.0f, 37.0f, 1.0f));
    TransformOf(sliced)->set_localPosition(Vector3(1.5f, 2.5f, 0.4f));
    sliced->CallMakePixelPerfect();
    const Vector3 scale = TransformOf(sliced)->get_localScale();
    const Vector3 at = TransformOf(sliced)->get_localPosition();
    EXPECT_EQ(100.0f, scale.x);
    EXPECT_EQ(36.0f, scale.y);
    EXPECT_EQ(2.0f, at.x);
    EXPECT_EQ(2.0f, at.y);
    EXPECT_EQ(0.0f, at.z);

    // A tiled sprite needs whole sizes but not even ones: 101 stays and 36.5 becomes 36.
    UITiledSprite* tiled = Make<UITiledSprite>("tile", Vector3(101.0f, 36.5f, 1.0f));
    tiled->CallMakePixelPerfect();
    EXPECT_EQ(101.0f, TransformOf(tiled)->get_localScale().x);
    EXPECT_EQ(36.0f, TransformOf(tiled)->get_localScale().y);
}

// ---- Tiled ----

TEST_F(UISlicedSpriteTest, TiledCutsTheLastColumnWithItsTexture)
{
    // A 16 px tile on a width of 40 covers 16 / 40 = 0.4, so two whole tiles reach 0.8 and the
    // third has room for only 8 of its 16 px. The height of 16 holds exactly one row.
    UITiledSprite* sprite = Make<UITiledSprite>("tile", Vector3(40.0f, 16.0f, 1.0f));
    const Filled f = Fill(sprite);
    ASSERT_EQ(12u, f.verts.size()) << "one row of three tiles";
    const float columns[][2] = {{0.0f, 0.4f}, {0.4f, 0.8f}, {0.8f, 1.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        // Four vertices a tile: offset 3 is the top left, 0 the top right and 1 the bottom right.
        EXPECT_NEAR(columns[i][0], f.verts[i * 4 + 3].x, 1e-6f) << "column " << i;
        EXPECT_NEAR(columns[i][1], f.verts[i * 4].x, 1e-6f) << "column " << i;
        EXPECT_NEAR(-1.0f, f.verts[i * 4 + 1].y, 1e-6f) << "column " << i;
    }
    EXPECT_NEAR(64.0f / 256.0f, f.uvs[3].x, 1e-6f);
    EXPECT_NEAR(80.0f / 256.0f, f.uvs[0].x, 1e-6f) << "a whole tile";
    // Vertex 8 is the third tile's top right. Its texture stops at 64 + 8 = 72 px instead of 80,
    // so the picture is cut and not squeezed.
    EXPECT_NEAR(72.0f / 256.0f, f.uvs[8].x, 1e-6f) << "the cut tile takes half the texture";
    EXPECT_NEAR(1.0f, f.uvs[0].y, 1e-6f);
    EXPECT_NEAR(1.0f - 16.0f / 256.0f, f.uvs[1].y, 1e-6f);
}

TEST_F(UISlicedSpriteTest, TinyTilesWarnOncePerFillAndDrawAHundredASide)
{
    // 3200 / 16 asks for 200 tiles a side, twice what is drawn. The bounds below accept 100 or 101
    // tiles a side, so one extra column or row doesn't fail the test.
    UITiledSprite* sprite = Make<UITiledSprite>("tile", Vector3(3200.0f, 3200.0f, 1.0f));
    LogCapture log;
    const Filled f = Fill(sprite);
    EXPECT_EQ(1u, log.CountContaining("too large for its tiles"));
    EXPECT_GE(f.verts.size(), 4u * 100u * 100u);
    EXPECT_LE(f.verts.size(), 4u * 101u * 101u);
    // The second fill of the same sprite warns again: the warning isn't remembered between fills.
    Fill(sprite);
    EXPECT_EQ(2u, log.CountContaining("too large for its tiles"));
}

TEST_F(UISlicedSpriteTest, TiledDrawsNothingWithoutATexture)
{
    UITiledSprite* sprite = Make<UITiledSprite>("tile", Vector3(40.0f, 16.0f, 1.0f));
    sprite->CallSetMaterial(Material());
    EXPECT_TRUE(Fill(sprite).verts.empty());
}

// ---- Sprite helpers ----

TEST_F(UISlicedSpriteTest, AddSpritePicksTheKindByTheRecordsBorder)
{
    // The kind is checked through the script class, since the helper returns every sprite as a
    // plain UISprite pointer.
    static covane::Class* slicedClass = covane::ClassFromFullName(UISlicedSprite::kScriptTypeName);
    // Set by hand because this test doesn't go through Make, which would otherwise create the
    // root.
    m_Root = MakeObject("UI Root");
    const struct
    {
        const char* name;
        bool sliced;
    } cases[] = {{"frame", true}, {"plain", false}, {"missing", false}};
    for (const auto& c : cases)
    {
        UISprite* sprite = UiTools::AddSprite(m_Root, KitAtlas(), covane::StringNew(c.name));
        // AddSprite creates the game object itself, outside the fixture's Make functions, so the
        // object is handed to the fixture here.
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(sprite->get_gameObject())));
        // A name without a record counts as having no border: the sprite is a basic one, yet it
        // keeps the requested name and the atlas.
        EXPECT_EQ(c.sliced, covane::ObjectIsInstanceOf(sprite, slicedClass)) << c.name;
        EXPECT_EQ(c.name, covane::StringToUTF8(sprite->GetSpriteName())) << c.name;
        EXPECT_EQ(KitAtlas(), sprite->GetAtlas()) << c.name;
    }
}

TEST_F(UISlicedSpriteTest, SpriteBoundsTakeASlicedSpritesInnerArea)
{
    UISlicedSprite* sliced = Make("frame", Vector3(100.0f, 50.0f, 1.0f));
    // The borders are left out: 100 - 2 * 8 = 84 and 50 - 2 * 8 = 34. With equal borders the
    // centre stays in the middle of the whole sprite, at (50, -25) for a top left pivot.
    const KemraEngine::Bounds inner = UiMath::RelativeSpriteBounds(TransformOf(m_Root), sliced);
    EXPECT_NEAR(84.0f, inner.get_size().x, 1e-4f);
    EXPECT_NEAR(34.0f, inner.get_size().y, 1e-4f);
    EXPECT_NEAR(50.0f, inner.center.x, 1e-4f);
    EXPECT_NEAR(-25.0f, inner.center.y, 1e-4f);
    // The same scale without a border counts in full, so the difference from the sliced result is
    // the border alone.
    UISprite* basic = Make<UISprite>("plain", Vector3(100.0f, 50.0f, 1.0f));
    const KemraEngine::Bounds whole = UiMath::RelativeSpriteBounds(TransformOf(m_Root), basic);
    EXPECT_NEAR(100.0f, whole.get_size().x, 1e-4f);
    EXPECT_NEAR(50.0f, whole.get_size().y, 1e-4f);
}
}
}

// Sprite atlases: their records, coordinate modes and replacement chains.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIFilledSprite.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace uikit
{
namespace
{
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Gives tests atlases whose sprite records are built by hand, and is also the base of the sprite
// tests further down, which reuse both helpers. Tests then read or change the atlas fields
// directly, so loaded data can be imitated without going through the setters.
class UIAtlasTest : public UIKitTest
{
protected:
    UIAtlas* MakeAtlas(const char* name) { return MakeWith<UIAtlas>(name); }

    // Appends, so the order of the calls is the order of the records: the first one added is
    // SpriteAt(0). Names are not checked, which lets a test add duplicates or an empty name. The
    // returned pointer is the record in the list, so tests can compare lookups by identity.
    static UIAtlas::SpriteEntry* AddSprite(UIAtlas* atlas, const char* name, Rect outer)
    {
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew(name);
        entry->outer = outer;
        // With inner equal to outer the record has no border between the two rectangles. Paddings
        // are left as New made them.
        entry->inner = outer;
        // The list holds references, so ListAdd is given the address of the pointer and not the
        // record itself.
        covane::ListAdd(atlas->spriteList, &entry);
        return entry;
    }
};

// Compares within 1e-6, which leaves room for float rounding in the conversions. The text in what
// tells the calls of one test apart when a check fails.
void ExpectRect(Rect expected, Rect actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-6f) << what;
    EXPECT_NEAR(expected.width, actual.width, 1e-6f) << what;
    EXPECT_NEAR(expected.height, actual.height, 1e-6f) << what;
}

TEST_F(UIAtlasTest, CoordinatesConvertBothWaysWithTheYFlip)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    atlas->spriteMaterial = MaterialWithTexture(256, 128);
    // Pixel rectangles count y from the top and texture coordinates count it from the bottom. On a
    // 256 x 128 texture x is 10 / 256 = 0.0390625, the width 30 / 256 = 0.1171875 and the height
    // 40 / 128 = 0.3125, while y is 1 - (20 + 40) / 128 = 0.53125, the flipped lower edge.
    UIAtlas::SpriteEntry* entry = AddSprite(atlas, "a", Rect{10.0f, 20.0f, 30.0f, 40.0f});
    atlas->SetCoordinates(UIAtlas::TexCoords);
    ExpectRect(Rect{0.0390625f, 0.53125f, 0.1171875f, 0.3125f}, entry->outer, "to texture coordinates");
    // The way back undoes the flip with the height included: (1 - 0.53125 - 0.3125) * 128 = 20.
    // Leaving the height out would return a different y.
    atlas->SetCoordinates(UIAtlas::Pixels);
    ExpectRect(Rect{10.0f, 20.0f, 30.0f, 40.0f}, entry->outer, "back to pixels");
}

TEST_F(UIAtlasTest, CoordinatesNeedATextureToConvert)
{
    // No material is set, so there is no texture size to divide by. The switch must then be
    // refused as a whole: one message, and the mode stays at Pixels so that it still describes the
    // stored numbers.
    UIAtlas* atlas = MakeAtlas("Atlas");
    AddSprite(atlas, "a", Rect{10.0f, 20.0f, 30.0f, 40.0f});
    LogCapture log;
    atlas->SetCoordinates(UIAtlas::TexCoords);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(UIAtlas::Pixels, atlas->GetCoordinates());
}

TEST_F(UIAtlasTest, PixelSizeIsClamped)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    // The pairs are a value set and the value read back: one below the lower limit of 0.25, one
    // inside the range and one above the upper limit of 4. The limits are exact in float, so the
    // comparison needs no tolerance.
    const std::pair<float, float> cases[] = {{0.1f, 0.25f}, {2.0f, 2.0f}, {9.0f, 4.0f}};
    for (const auto& [set, expected] : cases)
    {
        atlas->SetPixelSize(set);
        EXPECT_EQ(expected, atlas->GetPixelSize()) << set;
    }
}

TEST_F(UIAtlasTest, GetSpriteMatchesOrdinallyTheFirstRecordAndListsNamesSorted)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    UIAtlas::SpriteEntry* first = AddSprite(atlas, "b", Rect{0.0f, 0.0f, 1.0f, 1.0f});
    // The second "b" differs from the first by its rectangle alone. The lookup must return the
    // earlier record, so the order of the list decides between duplicates.
    AddSprite(atlas, "b", Rect{1.0f, 0.0f, 1.0f, 1.0f});
    AddSprite(atlas, "", Rect{2.0f, 0.0f, 1.0f, 1.0f});
    AddSprite(atlas, "a", Rect{3.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(first, atlas->GetSprite(covane::StringNew("b")));
    EXPECT_EQ(nullptr, atlas->GetSprite(covane::StringNew("B")));
    {
        // A record with an empty name does exist, yet asking for the empty name gives null and one
        // message: the name is rejected before a match could count.
        LogCapture log;
        EXPECT_EQ(nullptr, atlas->GetSprite(covane::StringNew("")));
        EXPECT_EQ(1u, log.Count());
    }
    // The records were added as "b", "b", "" and "a". The list comes back sorted, without the
    // empty name, and with the duplicate kept.
    UIAtlas::NameList* names = atlas->GetListOfSprites();
    std::vector<std::string> listed;
    // The names sit in a script list, so the loop goes by its _size, and ListElementAddress gives
    // the address of a slot that in turn holds the string pointer.
    for (int32_t i = 0; i < names->_size; ++i)
        listed.push_back(covane::StringToUTF8(*static_cast<covane::String**>(covane::ListElementAddress(names, i))));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "b"}), listed);
}

TEST_F(UIAtlasTest, AReplacementAnswersAndTheBackReferenceIsDropped)
{
    UIAtlas* a = MakeAtlas("A");
    UIAtlas* b = MakeAtlas("B");
    // The record goes into b alone, so finding it through a shows that the question was passed on
    // to the replacement.
    UIAtlas::SpriteEntry* inB = AddSprite(b, "s", Rect{0.0f, 0.0f, 1.0f, 1.0f});
    a->SetReplacement(b);
    EXPECT_EQ(inB, a->GetSprite(covane::StringNew("s")));
    // This would make a and b replace each other. The newer link wins: b now points to a, and a
    // loses its link to b.
    b->SetReplacement(a);
    EXPECT_EQ(a, b->GetReplacement());
    EXPECT_EQ(nullptr, a->GetReplacement());
    // An atlas cannot replace itself; the link ends up null. A self link would be the shortest
    // cycle.
    a->SetReplacement(a);
    EXPECT_EQ(nullptr, a->GetReplacement());
    // The pair still counts as related through the one remaining link, from b to a, although it is
    // asked from the side of a.
    EXPECT_TRUE(UIAtlas::CheckIfRelated(a, b));
}

// Only two-member cycles were broken; a longer one made every answer loop.
TEST_F(UIAtlasTest, ALongerReplacementCycleIsRefusedAndOneInTheDataEndsTheWalk)
{
    UIAtlas* a = MakeAtlas("A");
    UIAtlas* b = MakeAtlas("B");
    UIAtlas* c = MakeAtlas("C");
    a->SetReplacement(b);
    b->SetReplacement(c);
    {
        // The capture has its own scope, so the message about the refused link is counted apart
        // from the one the lookup gives further down.
        LogCapture log;
        // The chain is a to b to c, so this link would close a cycle of three. It is refused with
        // a message and c keeps no replacement, leaving the chain as it was.
        c->SetReplacement(a);
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(nullptr, c->GetReplacement());
    }
    // As loaded data could hold it.
    // As loaded data could hold it: the walk ends at the last atlas before
    // the repeat.
    c->replacement = a;
    // The walk from a goes to b, then c, and would meet a again. It stops at c, the last atlas
    // before the repeat, so the record must be in c to be found.
    UIAtlas::SpriteEntry* inC = AddSprite(c, "s", Rect{0.0f, 0.0f, 1.0f, 1.0f});
    LogCapture log;
    EXPECT_EQ(inC, a->GetSprite(covane::StringNew("s")));
    EXPECT_EQ(1u, log.Count());
}
// ---- Sprites ----

class UISpriteTest : public UIAtlasTest
{
protected:
    // An atlas over a 256 x 128 texture in pixel coordinates, with sprites
    // "a" (10, 20, 30, 40) and "b" (100, 0, 31, 16).
    UIAtlas* MakeArtAtlas(const char* name = "Art")
    {
        UIAtlas* atlas = MakeAtlas(name);
        // Both sides of the texture are powers of two, so pixel positions divided by them are
        // exact in float and the expected coordinates can be written out in full.
        atlas->spriteMaterial = MaterialWithTexture(256, 128);
        // Tests rely on this order: "a" is SpriteAt(0), which is also the record a sprite falls
        // back to, and "b" is SpriteAt(1).
        AddSprite(atlas, "a", Rect{10.0f, 20.0f, 30.0f, 40.0f});
        AddSprite(atlas, "b", Rect{100.0f, 0.0f, 31.0f, 16.0f});
        return atlas;
    }

    // Sets the name before the atlas, so the name is in place when the sprite first gets records
    // to look through. A null atlas is passed on as it is, for tests of a sprite without one.
    template<class T = UISprite>
    T* MakeSprite(UIAtlas* atlas, const char* spriteName)
    {
        // The root is made at the first need and kept, so the sprites of one test share a parent.
        if (m_Root == nullptr)
            m_Root = MakeObject("UI Root");
        T* sprite = MakeWith<T>("Sprite", m_Root);
        // Null leaves the sprite's own starting name, while "" is set as a real, empty name. The
        // fallback test depends on that difference.
        if (spriteName != nullptr)
            sprite->SetSpriteName(covane::StringNew(spriteName));
        sprite->SetAtlas(atlas);
        return sprite;
    }

    // Native copies of what a fill wrote, four vertices to a quad, with uvs[i] belonging to
    // verts[i].
    struct Filled
    {
        std::vector<Vector3> verts;
        std::vector<Vector2> uvs;
    };
    // Runs one fill into fresh buffers, so the result holds that fill and nothing from an earlier
    // one. The colours are not returned; their number must match the vertices.
    static Filled Fill(UISprite* sprite)
    {
        auto* verts = BufferList<Vector3>::New();
        auto* uvs = BufferList<Vector2>::New();
        auto* cols = BufferList<KemraEngine::Color>::New();
        sprite->CallOnFill(verts, uvs, cols);
        Filled out;
        // Goes by size and not by capacity: a buffer grows in large steps, and the slots behind
        // size are not part of the fill.
        for (int32_t i = 0; i < verts->size; ++i)
            out.verts.push_back((*verts)[i]);
        for (int32_t i = 0; i < uvs->size; ++i)
            out.uvs.push_back((*uvs)[i]);
        EXPECT_EQ(verts->size, cols->size);
        return out;
    }

    // The area the quads cover (shoelace per quad; a cut quad may have
    // coinciding corners) and whether every vertex lies in the unit quad.
    static float Area(const Filled& filled)
    {
        float area = 0.0f;
        // Writing the bound as q + 3 < size avoids subtracting from an unsigned size, which would
        // wrap around for an empty fill. An empty fill therefore has area 0.
        for (size_t q = 0; q + 3 < filled.verts.size(); q += 4)
        {
            float twice = 0.0f;
            for (size_t i = 0; i < 4; ++i)
            {
                const Vector3 a = filled.verts[q + i];
                // The index wraps so that the last corner is joined to the first, closing the
                // outline.
                const Vector3 b = filled.verts[q + (i + 1) % 4];
                twice += a.x * b.y - b.x * a.y;
            }
            // The corners' winding makes the sum negative: the full quad (1, 0), (1, -1), (0, -1),
            // (0, 0) gives -2 and so an area of 1. Taking the absolute value per quad keeps quads
            // of opposite winding from cancelling out.
            area += std::abs(twice) * 0.5f;
        }
        return area;
    }
};

// Compares corners in their order, so the same shape starting from another corner fails. The z of
// every vertex must be exactly 0.
void ExpectCorners(const std::vector<Vector2>& expected, const std::vector<Vector3>& actual, const std::string& what)
{
    // A failed ASSERT leaves this helper but not the test that called it. It is needed here
    // because the loop indexes both vectors by the expected size.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].x, actual[i].x, 1e-6f) << what << " corner " << i;
        EXPECT_NEAR(expected[i].y, actual[i].y, 1e-6f) << what << " corner " << i;
        EXPECT_EQ(0.0f, actual[i].z) << what << " corner " << i;
    }
}

TEST_F(UISpriteTest, ANamedSpriteTakesItsRecordMaterialAndTextureCoordinates)
{
    UIAtlas* atlas = MakeArtAtlas();
    UISprite* sprite = MakeSprite(atlas, "a");
    EXPECT_EQ(atlas->GetSpriteMaterial(), sprite->CallGetMaterial());
    EXPECT_EQ(atlas->SpriteAt(0), sprite->GetAtlasSprite());
    // The sprite's UV rectangle is the converted record, while its outer field below keeps the
    // pixel numbers. The atlas itself stays in pixel mode.
    ExpectRect(Rect{0.0390625f, 0.53125f, 0.1171875f, 0.3125f}, sprite->GetOuterUV(), "outerUV");
    ExpectRect(Rect{10.0f, 20.0f, 30.0f, 40.0f}, sprite->outer, "outer");
    const Filled quad = Fill(sprite);
    // The quad is one unit wide and high, with its top left at the origin and y running down to
    // -1. The order is top right, bottom right, bottom left, top left, and the texture coordinates
    // below follow it.
    ExpectCorners({{1.0f, 0.0f}, {1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}}, quad.verts, "basic quad");
    const Rect uv = sprite->outerUV;
    const std::vector<Vector2> expectedUVs = {{uv.get_xMax(), uv.get_yMax()}, {uv.get_xMax(), uv.get_yMin()},
        {uv.get_xMin(), uv.get_yMin()}, {uv.get_xMin(), uv.get_yMax()}};
    ASSERT_EQ(4u, quad.uvs.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedUVs[i].x, quad.uvs[i].x) << i;
        EXPECT_EQ(expectedUVs[i].y, quad.uvs[i].y) << i;
    }
}

TEST_F(UISpriteTest, AMissingOrMiscasedNameShowsTheFirstRecordAndTakesItsName)
{
    UIAtlas* atlas = MakeArtAtlas();
    // An unknown name, a name in the wrong case and an empty one all end at record 0. The sprite's
    // name is rewritten as well, so a later lookup matches directly.
    for (const char* name : {"missing", "A", ""})
    {
        UISprite* sprite = MakeSprite(atlas, name);
        EXPECT_EQ(atlas->SpriteAt(0), sprite->GetAtlasSprite()) << name;
        EXPECT_EQ("a", covane::StringToUTF8(sprite->GetSpriteName())) << name;
    }
    // With no record at all there is nothing to fall back to: the sprite has none, and the update
    // reports that it did nothing.
    UIAtlas* empty = MakeAtlas("Empty");
    UISprite* none = MakeSprite(empty, "a");
    EXPECT_EQ(nullptr, none->GetAtlasSprite());
    EXPECT_FALSE(none->CallUpdateUVs(true));
}

TEST_F(UISpriteTest, RenamingClearsTheRecordAndMarksOnlyOnChange)
{
    UIAtlas* atlas = MakeArtAtlas();
    UISprite* sprite = MakeSprite(atlas, "a");
    // Resolves the record first. Otherwise the null check after the rename would hold without
    // showing that the rename cleared anything.
    EXPECT_EQ(atlas->SpriteAt(0), sprite->GetAtlasSprite());
    // Reset by hand, since creating the sprite may have marked it; from here a mark can come only
    // from the calls below.
    sprite->changed = false;
    sprite->SetSpriteName(covane::StringNew("a"));
    EXPECT_FALSE(sprite->changed);
    sprite->SetSpriteName(covane::StringNew("b"));
    EXPECT_TRUE(sprite->changed);
    // Reads the field itself, because GetAtlasSprite would look the new name up at once and hide
    // the cleared state.
    EXPECT_EQ(nullptr, sprite->sprite);
    EXPECT_EQ(atlas->SpriteAt(1), sprite->GetAtlasSprite());
    // A name written behind the setter's back is noticed by the update.
    sprite->lastName = covane::StringNew("b");
    sprite->spriteName = covane::StringNew("a");
    // The first update finds "a" against the remembered "b" and reports a change. The second
    // reports none, so the first must have taken the new name over.
    EXPECT_TRUE(sprite->CallOnUpdate());
    EXPECT_FALSE(sprite->CallOnUpdate());
    ExpectRect(Rect{10.0f, 20.0f, 30.0f, 40.0f}, sprite->outer, "outer after the rename");
}

TEST_F(UISpriteTest, WithoutATextureUpdateUVsKeepsTheOldRectangles)
{
    UIAtlas* atlas = MakeArtAtlas();
    UISprite* sprite = MakeSprite(atlas, "a");
    const Rect before = sprite->GetOuterUV();
    // Works on a copy, so taking the texture away does not touch the material the atlas was built
    // with.
    auto* bare = KemraEngine::Material::NewCopy(atlas->GetSpriteMaterial());
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(bare)));
    bare->set_mainTexture(nullptr);
    atlas->SetSpriteMaterial(bare);
    EXPECT_EQ(bare, sprite->CallGetMaterial());
    // The rename gives the update a different rectangle to compute. Without it, unchanged
    // coordinates would not prove that the old ones were kept.
    sprite->SetSpriteName(covane::StringNew("b"));
    EXPECT_FALSE(sprite->CallUpdateUVs(true));
    ExpectRect(before, sprite->outerUV, "kept");
}

TEST_F(UISpriteTest, ThePivotOffsetMakesRoomForThePaddings)
{
    UIAtlas* atlas = MakeArtAtlas();
    UIAtlas::SpriteEntry* record = atlas->SpriteAt(0);
    // Paddings are shares of the sprite's own size. Four different values make any mix-up of sides
    // show in the offsets.
    record->paddingLeft = 0.1f;
    record->paddingRight = 0.2f;
    record->paddingTop = 0.3f;
    record->paddingBottom = 0.4f;
    UISprite* sprite = MakeSprite(atlas, "a");
    // The padded sprite is 0.1 + 1 + 0.2 wide and 0.3 + 1 + 0.4 high. A left pivot shifts x by the
    // left padding, 0.1, a right one by -(1 + 0.2) = -1.2, and the centre lies halfway at -0.55.
    // Vertically the top gives -0.3, the bottom 1 + 0.4 = 1.4 and the middle 0.55.
    const struct
    {
        int32_t pivot;
        Vector2 offset;
    } cases[] = {
        {UIWidget::TopLeft, {0.1f, -0.3f}},
        {UIWidget::Top, {-0.55f, -0.3f}},
        {UIWidget::TopRight, {-1.2f, -0.3f}},
        {UIWidget::Left, {0.1f, 0.55f}},
        {UIWidget::Center, {-0.55f, 0.55f}},
        {UIWidget::Right, {-1.2f, 0.55f}},
        {UIWidget::BottomLeft, {0.1f, 1.4f}},
        {UIWidget::Bottom, {-0.55f, 1.4f}},
        {UIWidget::BottomRight, {-1.2f, 1.4f}},
    };
    for (const auto& c : cases)
    {
        sprite->SetPivot(c.pivot);
        const Vector2 offset = sprite->CallPivotOffset();
        EXPECT_NEAR(c.offset.x, offset.x, 1e-6f) << c.pivot;
        EXPECT_NEAR(c.offset.y, offset.y, 1e-6f) << c.pivot;
    }
    // Without an atlas there is no record to take paddings from, and the offset is zero even for a
    // centred pivot.
    UISprite* lost = MakeSprite(nullptr, "a");
    lost->SetPivot(UIWidget::Center);
    EXPECT_EQ(0.0f, lost->CallPivotOffset().x);
    EXPECT_EQ(0.0f, lost->CallPivotOffset().y);
}

TEST_F(UISpriteTest, MakePixelPerfectTakesTheRecordSizeAndSnapsByParity)
{
    UIAtlas* atlas = MakeArtAtlas();
    UISprite* sprite = MakeSprite(atlas, "b");
    KemraEngine::Transform* transform = TransformOf(sprite);
    // The scale is the record's pixel size times the atlas's pixel size; x and y are the position
    // expected after snapping. An odd size about a centred pivot needs a half: 31 wide at 10.5
    // reaches from -5 to 26, both whole pixels.
    const struct
    {
        const char* name;
        int32_t pivot;
        float pixelSize;
        Vector3 scale;
        float x, y;
    } cases[] = {
        // 31 wide: a centred column ends on a half; 16 high: whole numbers.
        {"b", UIWidget::Center, 1.0f, {31.0f, 16.0f, 1.0f}, 10.5f, 2.0f},
        {"b", UIWidget::Left, 1.0f, {31.0f, 16.0f, 1.0f}, 10.0f, 2.0f},
        // 30 x 40 at pixel size 0.5: 15 x 20, odd width, even height.
        {"a", UIWidget::Top, 0.5f, {15.0f, 20.0f, 1.0f}, 10.5f, 2.0f},
        {"a", UIWidget::Center, 1.0f, {30.0f, 40.0f, 1.0f}, 10.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        sprite->SetSpriteName(covane::StringNew(c.name));
        sprite->SetPivot(c.pivot);
        atlas->SetPixelSize(c.pixelSize);
        // Set again for each case, since the call before has already snapped the position. The z
        // of 0.6 is there to show that depth is rounded too, to 1.
        transform->set_localPosition(Vector3(10.2f, 2.5f, 0.6f));
        sprite->CallMakePixelPerfect();
        const Vector3 scale = transform->get_localScale();
        const Vector3 at = transform->get_localPosition();
        EXPECT_EQ(c.scale.x, scale.x) << c.name << " " << c.pivot;
        EXPECT_EQ(c.scale.y, scale.y) << c.name << " " << c.pivot;
        EXPECT_EQ(c.x, at.x) << c.name << " " << c.pivot;
        // 2.5 rounds to even.
        EXPECT_EQ(c.y, at.y) << c.name << " " << c.pivot;
        EXPECT_EQ(1.0f, at.z) << c.name << " " << c.pivot;
    }
}

TEST_F(UISpriteTest, AnAtlasMarkedDirtyReappliesItsSprites)
{
    UIAtlas* atlas = MakeArtAtlas();
    UISprite* sprite = MakeSprite(atlas, "a");
    // The sprite holds a resolved record before the replacement is set, so the checks below also
    // show that the old record is not kept.
    EXPECT_EQ(atlas->SpriteAt(0), sprite->GetAtlasSprite());
    // A replacement answers for the atlas: the sprite takes its material and record.
    UIAtlas* other = MakeAtlas("Other");
    other->spriteMaterial = MaterialWithTexture(64, 64);
    // Has the same name as the sprite's record in the first atlas, so the sprite finds its match
    // by name. On the 64 x 64 texture it covers 32 / 64 = 0.5 each way, and the flip puts y at 1 -
    // 32 / 64 = 0.5.
    UIAtlas::SpriteEntry* inOther = AddSprite(other, "a", Rect{0.0f, 0.0f, 32.0f, 32.0f});
    atlas->SetReplacement(other);
    EXPECT_EQ(inOther, sprite->GetAtlasSprite());
    EXPECT_EQ(other->spriteMaterial.Get(), sprite->CallGetMaterial());
    ExpectRect(Rect{0.0f, 0.5f, 0.5f, 0.5f}, sprite->GetOuterUV(), "from the replacement");
    // An unrelated sprite is left alone.
    UIAtlas* unrelated = MakeArtAtlas("Unrelated");
    UISprite* alone = MakeSprite(unrelated, "b");
    // Clears whatever mark the setup left, so that a mark found after MarkAsDirty would have come
    // from there.
    alone->changed = false;
    atlas->MarkAsDirty();
    EXPECT_FALSE(alone->changed);
}

// ---- Filled sprites ----

TEST_F(UISpriteTest, Radial90CutsTheQuadToThePieSector)
{
    UIAtlas* atlas = MakeArtAtlas();
    auto* sprite = MakeSprite<UIFilledSprite>(atlas, "a");
    sprite->SetFillDirection(UIFilledSprite::Radial90);
    // The sector turns about the bottom left corner, (0, -1), starting from the bottom edge. At
    // 0.25 the angle is 22.5 degrees and the ray meets the right side tan(22.5) = 0.4142136 above
    // the bottom, at y -0.5857865. At 0.75 it meets the top at x 0.4142136. The triangle repeats a
    // corner to stay a quad of four vertices, and an amount of 0.0005 draws nothing.
    const struct
    {
        float amount;
        std::vector<Vector2> corners;
    } cases[] = {
        {0.25f, {{1.0f, -0.5857865f}, {1.0f, -1.0f}, {0.0f, -1.0f}, {1.0f, -0.5857865f}}},
        {0.75f, {{1.0f, 0.0f}, {1.0f, -1.0f}, {0.0f, -1.0f}, {0.4142136f, 0.0f}}},
        {0.0005f, {}},
        {1.0f, {{1.0f, 0.0f}, {1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}}},
    };
    for (const auto& c : cases)
    {
        sprite->SetFillAmount(c.amount);
        ExpectCorners(c.corners, Fill(sprite).verts, "Radial90 " + std::to_string(c.amount));
    }
}

TEST_F(UISpriteTest, LinearFillsSpanTheirShareOfQuadAndTexture)
{
    UIAtlas* atlas = MakeArtAtlas();
    auto* sprite = MakeSprite<UIFilledSprite>(atlas, "a");
    // The cut lines are worked out from the sprite's own rectangle. A quarter fill ends at u =
    // 0.0390625 + 0.1171875 * 0.25 = 0.068359375; the inverted one starts the same distance before
    // the right edge.
    const Rect uv = sprite->GetOuterUV();
    const float u = uv.x + uv.width * 0.25f;
    const float uInverted = uv.get_xMax() - uv.width * 0.25f;
    const float v = uv.y + uv.height * 0.25f;
    const float vInverted = uv.get_yMax() - uv.height * 0.25f;
    // Texture and quad are cut by the same share, so the image is cropped and not squeezed.
    // Horizontal fills grow from the left and vertical ones from the bottom; inverting starts them
    // at the opposite side.
    const struct
    {
        int32_t direction;
        bool invert;
        std::vector<Vector2> corners;
        std::vector<Vector2> uvs;
    } cases[] = {
        {UIFilledSprite::Horizontal, false, {{0.25f, 0.0f}, {0.25f, -1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}},
            {{u, uv.get_yMax()}, {u, uv.y}, {uv.x, uv.y}, {uv.x, uv.get_yMax()}}},
        {UIFilledSprite::Horizontal, true, {{1.0f, 0.0f}, {1.0f, -1.0f}, {0.75f, -1.0f}, {0.75f, 0.0f}},
            {{uv.get_xMax(), uv.get_yMax()}, {uv.get_xMax(), uv.y}, {uInverted, uv.y}, {uInverted, uv.get_yMax()}}},
        {UIFilledSprite::Vertical, false, {{1.0f, -0.75f}, {1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, -0.75f}},
            {{uv.get_xMax(), v}, {uv.get_xMax(), uv.y}, {uv.x, uv.y}, {uv.x, v}}},
        {UIFilledSprite::Vertical, true, {{1.0f, 0.0f}, {1.0f, -0.25f}, {0.0f, -0.25f}, {0.0f, 0.0f}},
            {{uv.get_xMax(), uv.get_yMax()}, {uv.get_xMax(), vInverted}, {uv.x, vInverted}, {uv.x, uv.get_yMax()}}},
    };
    sprite->SetFillAmount(0.25f);
    for (const auto& c : cases)
    {
        sprite->SetFillDirection(c.direction);
        sprite->SetInvert(c.invert);
        const Filled filled = Fill(sprite);
        const std::string what = std::to_string(c.direction) + (c.invert ? " inverted" : "");
        ExpectCorners(c.corners, filled.verts, what);
        ASSERT_EQ(4u, filled.uvs.size()) << what;
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(c.uvs[i].x, filled.uvs[i].x, 1e-6f) << what << " uv " << i;
            EXPECT_NEAR(c.uvs[i].y, filled.uvs[i].y, 1e-6f) << what << " uv " << i;
        }
    }
}

// Whole quarters and halves of a turn cover that share of the quad, in
// quads that stay inside it; a sliver draws nothing.
TEST_F(UISpriteTest, RadialFillsCoverTheirShareOfTheQuad)
{
    UIAtlas* atlas = MakeArtAtlas();
    auto* sprite = MakeSprite<UIFilledSprite>(atlas, "a");
    // A full circle is put together from four quarters and a half circle from two halves, each
    // adding at most one quad. That is why 0.75 of a circle gives 3 quads, and why 0.0002 of it,
    // 0.0008 of the first quarter, gives none.
    const struct
    {
        int32_t direction;
        float amount;
        size_t quads;
    } cases[] = {
        {UIFilledSprite::Radial360, 0.25f, 1},
        {UIFilledSprite::Radial360, 0.5f, 2},
        {UIFilledSprite::Radial360, 0.75f, 3},
        {UIFilledSprite::Radial360, 1.0f, 4},
        // Each quarter or half cuts at a thousandth of its own share.
        {UIFilledSprite::Radial360, 0.0002f, 0},
        {UIFilledSprite::Radial180, 0.5f, 1},
        {UIFilledSprite::Radial180, 1.0f, 2},
        {UIFilledSprite::Radial180, 0.0004f, 0},
    };
    // Inverting changes which parts are filled but not how many quads or how much area, so both
    // passes use the same table.
    for (bool invert : {false, true})
    {
        sprite->SetInvert(invert);
        for (const auto& c : cases)
        {
            sprite->SetFillDirection(c.direction);
            sprite->SetFillAmount(c.amount);
            const Filled filled = Fill(sprite);
            const std::string what =
                std::to_string(c.direction) + " at " + std::to_string(c.amount) + (invert ? " inverted" : "");
            EXPECT_EQ(c.quads * 4, filled.verts.size()) << what;
            // The full quad has area 1, so the amount itself is the expected area. This holds
            // because the amounts end on whole pieces: inside a piece angle and area differ, as
            // with Radial90 at 0.25, which covers about 0.207.
            EXPECT_NEAR(c.amount < 0.001f ? 0.0f : c.amount, Area(filled), 1e-5f) << what;
            for (const Vector3& at : filled.verts)
            {
                EXPECT_TRUE(at.x >= 0.0f && at.x <= 1.0f && at.y <= 0.0f && at.y >= -1.0f) << what;
            }
        }
    }
}

// The first quarter of the full-circle fill is the quad's top-left one.
TEST_F(UISpriteTest, TheFullCircleFillStartsInTheTopLeftQuarter)
{
    UIAtlas* atlas = MakeArtAtlas();
    auto* sprite = MakeSprite<UIFilledSprite>(atlas, "a");
    // The direction is left at its default, Radial360. A quarter of the circle is then a single
    // full piece, whose place can be read from its corners.
    sprite->SetFillAmount(0.25f);
    const Filled filled = Fill(sprite);
    ASSERT_EQ(4u, filled.verts.size());
    // With y running down from 0, the top half is where y is at least -0.5.
    for (const Vector3& at : filled.verts)
        EXPECT_TRUE(at.x <= 0.5f && at.y >= -0.5f) << at.x << ", " << at.y;
}

TEST_F(UISpriteTest, FillSettersClampAndMarkOnlyOnChange)
{
    // Neither atlas nor name is set, since these setters work without a record.
    auto* sprite = MakeSprite<UIFilledSprite>(nullptr, nullptr);
    EXPECT_EQ(UIFilledSprite::Radial360, sprite->GetFillDirection());
    EXPECT_EQ(1.0f, sprite->GetFillAmount());
    sprite->changed = false;
    // The value is clamped before it is compared: 1.5 becomes 1, which is already the amount, so
    // nothing is marked.
    sprite->SetFillAmount(1.5f);
    EXPECT_EQ(1.0f, sprite->GetFillAmount());
    EXPECT_FALSE(sprite->changed);
    sprite->SetFillAmount(-1.0f);
    EXPECT_EQ(0.0f, sprite->GetFillAmount());
    EXPECT_TRUE(sprite->changed);
    sprite->changed = false;
    sprite->SetFillAmount(1.5f);
    EXPECT_EQ(1.0f, sprite->GetFillAmount());
    EXPECT_TRUE(sprite->changed);
    sprite->changed = false;
    // Both calls set what the sprite already has, which also shows that inverting is off by
    // default.
    sprite->SetInvert(false);
    sprite->SetFillDirection(UIFilledSprite::Radial360);
    EXPECT_FALSE(sprite->changed);
    sprite->SetInvert(true);
    EXPECT_TRUE(sprite->changed);
}

TEST_F(UISpriteTest, RotateMovesThePointsUpWithTheirCoordinatesSwapped)
{
    Vector2 v[4] = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}, {7.0f, 8.0f}};
    UIFilledSprite::Rotate(v, 0);
    EXPECT_EQ(1.0f, v[0].x);
    // One step moves each point to the next index, the last one wrapping to the front, and swaps x
    // and y: (7, 8) from index 3 arrives at index 0 as (8, 7).
    UIFilledSprite::Rotate(v, 1);
    const Vector2 once[4] = {{8.0f, 7.0f}, {2.0f, 1.0f}, {4.0f, 3.0f}, {6.0f, 5.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(once[i].x, v[i].x) << i;
        EXPECT_EQ(once[i].y, v[i].y) << i;
    }
    // Three more steps complete the round of four. The points are back at their places, and the
    // swaps have cancelled out.
    UIFilledSprite::Rotate(v, 3);
    const Vector2 fourTimes[4] = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}, {7.0f, 8.0f}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fourTimes[i].x, v[i].x) << i;
}
}
}

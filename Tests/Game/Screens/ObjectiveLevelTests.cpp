/*
 * Checks the component that holds one level's objectives: its arrays of ids, keys and material
 * paths, the localizing of a label by slot index, the giving of a material to a widget, and the
 * blending of a texture under an array of colours. The arrays belong to the script runtime, so
 * small helpers build and read them, either through the object accessors or straight in the
 * element storage. A bad slot index or a failed load shows as a message in a captured log, next to
 * the state that it leaves behind.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectiveLevel.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/LogCapture.h"

namespace screens
{
namespace
{
// Strings are references, so they are stored one by one through the runtime's setter, unlike the
// plain values that Colors copies as a block.
covane::Array* Strings(std::initializer_list<const char*> texts)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.String"), static_cast<int64_t>(texts.size()));
    size_t i = 0;
    for (const char* text : texts)
        covane::ArraySetObject(array, i++, Text(text));
    return array;
}

// Colours lie by value in the array's storage, so the list can be copied straight in. This relies
// on the C++ Color having the same layout as the script type named here.
covane::Array* Colors(std::initializer_list<KemraEngine::Color> colors)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Color"), static_cast<int64_t>(colors.size()));
    std::copy(colors.begin(), colors.end(), reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(array)));
    return array;
}

// Reads the storage directly without a range check, so the index has to be below the array's
// length.
KemraEngine::Color ColorAt(covane::Array* array, size_t i)
{
    return reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(array))[i];
}

class ObjectiveLevelTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        m_Level = MakeWith<ObjectiveLevel>("Level");
        m_Level->keys = Strings({"SlotA", "SlotB", "SlotC"});
        // A field of its own beside the array: a test that assigns `keys` directly has to set the
        // matching count too.
        m_Level->keyCount = 3;
    }

    ObjectiveLevel* m_Level = nullptr;
};

TEST_F(ObjectiveLevelTests, ResizingKeepsTheFirstEntriesAndLeavesNewOnesEmpty)
{
    // Growing from 3 to 5 keeps entries 0 to 2 and leaves 3 and 4 null; shrinking to 2 then keeps
    // just the first two.
    m_Level->ResizeKeys(5);
    ASSERT_EQ(5u, covane::ArrayLength(m_Level->keys));
    EXPECT_EQ(5, m_Level->GetKeyCount());
    EXPECT_EQ("SlotC", UTF8(static_cast<covane::String*>(covane::ArrayGetObject(m_Level->keys, 2))));
    EXPECT_EQ(nullptr, covane::ArrayGetObject(m_Level->keys, 3));
    EXPECT_EQ(nullptr, covane::ArrayGetObject(m_Level->keys, 4));
    m_Level->ResizeKeys(2);
    ASSERT_EQ(2u, covane::ArrayLength(m_Level->keys));
    EXPECT_EQ("SlotB", UTF8(static_cast<covane::String*>(covane::ArrayGetObject(m_Level->keys, 1))));

    m_Level->ResizeIds(3);
    // The 7 is written at index 1 before the array grows from 3 to 4, so finding it there shows
    // that value elements are carried over as well. An id that isn't present gives -1.
    reinterpret_cast<int32_t*>(covane::ArrayElements(m_Level->ids))[1] = 7;
    m_Level->ResizeIds(4);
    EXPECT_EQ(1, m_Level->IndexOfId(7));
    EXPECT_TRUE(m_Level->ContainsId(7));
    EXPECT_EQ(-1, m_Level->IndexOfId(8));
    m_Level->SetIdCount(9);
    EXPECT_EQ(4, m_Level->GetIdCount()) << "the count setters change nothing";
}

TEST_F(ObjectiveLevelTests, EmptyMaterialPathsAreIgnored)
{
    m_Level->ResizeMaterialPaths(1);
    m_Level->SetMaterialPath(0, Text("Objectives/Slot.mat"));
    m_Level->SetMaterialPath(0, Text(""));
    m_Level->SetMaterialPath(0, nullptr);
    EXPECT_EQ("Objectives/Slot.mat", UTF8(static_cast<covane::String*>(covane::ArrayGetObject(m_Level->materialPaths, 0))));
}

TEST_F(ObjectiveLevelTests, SlotIndicesOutsideTheKeysAreLoggedAndChangeNothing)
{
    m_Level->ResizeKeys(4);
    KemraEngine::GameObject* slot = MakeObject("Slot");
    Add<UILabel>(slot);
    UILocalize* localize = Add<UILocalize>(slot);
    localize->key = Text("Before");
    // With four keys the valid indices are 0 to 3, so these are the first one past the end and the
    // first one before the start.
    for (int32_t index : {4, -1})
    {
        // A new capture for each index, so that the expected count of 1 covers this pass alone.
        LogCapture log;
        m_Level->LocalizeLabel(localize, index);
        EXPECT_EQ(1u, log.CountContaining("no slot key at index " + std::to_string(index))) << index;
        EXPECT_EQ("Before", UTF8(localize->key));

        UISprite* widget = MakeWith<UISprite>("Widget");
        m_Level->ApplyMaterialAt(widget, index);
        EXPECT_EQ(1u, log.CountContaining("no slot material at index " + std::to_string(index))) << index;
    }
}

TEST_F(ObjectiveLevelTests, AKeyInRangeIsGivenToTheLocalizer)
{
    KemraEngine::GameObject* slot = MakeObject("Slot");
    Add<UILabel>(slot);
    UILocalize* localize = Add<UILocalize>(slot);
    m_Level->LocalizeLabel(localize, 1);
    EXPECT_EQ("SlotB", UTF8(localize->key));
    // Nothing is checked afterwards: with a null localizer the call just has to return.
    m_Level->LocalizeLabel(nullptr, 1);
}

TEST_F(ObjectiveLevelTests, AFailedMaterialLoadLeavesAnotherWidgetsSharedMaterialAlive)
{
    KemraEngine::Texture2D* shared = KemraEngine::Texture2D::New(2, 2);
    UISprite* first = MakeWith<UISprite>("First");
    UISprite* second = MakeWith<UISprite>("Second");
    first->set_material(shared);
    second->set_material(shared);
    m_Level->materialPath = Text("Objectives/Missing.mat");
    LogCapture log;
    m_Level->ApplyMaterial(first);
    // The first call has already taken the shared material off the widget. The second meets a
    // widget without one, fails to load again and brings the number of log lines to 2.
    m_Level->ApplyMaterial(first);
    // Gives a destroy that was put off to the end of the frame the chance to take effect before
    // the shared material is checked.
    RunFrames(1);
    EXPECT_TRUE(Game::IsLive(shared)) << "a material this level did not make is never destroyed";
    EXPECT_EQ(shared, second->get_material());
    EXPECT_EQ(nullptr, first->get_material());
    EXPECT_EQ(2u, log.CountContaining("'Missing' could not be loaded"));
    m_Level->ApplyMaterial(nullptr);
    KemraEngine::Object::DestroyImmediateNow(shared);
}

TEST_F(ObjectiveLevelTests, BlendUnderCompositesTheTextureUnderTranslucentColours)
{
    KemraEngine::Texture2D* texture = KemraEngine::Texture2D::New(2, 2);
    const KemraEngine::Color under[] = {
        Game::MakeColor(0.2f, 0.4f, 0.6f, 0.5f), Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f),
        Game::MakeColor(0.9f, 0.9f, 0.9f, 1.0f), Game::MakeColor(0.5f, 0.5f, 0.5f, 0.8f)};
    texture->SetPixelsAll(Colors({under[0], under[1], under[2], under[3]}));
    // Entry by entry these meet the four texture colours above: a clear one, an opaque one and two
    // translucent ones.
    covane::Array* colors = Colors({Game::MakeColor(0.0f, 0.0f, 0.0f, 0.0f), Game::MakeColor(0.3f, 0.3f, 0.3f, 1.0f),
        Game::MakeColor(0.8f, 0.8f, 0.8f, 0.5f), Game::MakeColor(0.4f, 0.2f, 0.9f, 0.6f)});
    ObjectiveLevel::BlendUnder(&colors, texture);

    // Alpha 0: the source weighted by its alpha, with its alpha.
    EXPECT_COLOR_NEAR(Game::MakeColor(0.1f, 0.2f, 0.3f, 0.5f), ColorAt(colors, 0), 4e-3f);
    // Opaque destinations are left as they are.
    EXPECT_COLOR_NEAR(Game::MakeColor(0.3f, 0.3f, 0.3f, 1.0f), ColorAt(colors, 1), 1e-6f);
    // Channels and alpha stop at 1.
    EXPECT_COLOR_NEAR(Game::MakeColor(std::min(0.5f * 0.8f + 0.5f * 0.9f, 1.0f), std::min(0.5f * 0.8f + 0.5f * 0.9f, 1.0f),
        std::min(0.5f * 0.8f + 0.5f * 0.9f, 1.0f), 1.0f), ColorAt(colors, 2), 4e-3f);
    // The colour counts by its alpha, the texture by its own alpha times what is left: red is 0.6
    // * 0.4 + 0.8 * 0.4 * 0.5 = 0.4, green 0.28 and blue 0.7. The alphas are added, 0.6 + 0.8 =
    // 1.4, and stop at 1.
    EXPECT_COLOR_NEAR(Game::MakeColor(0.6f * 0.4f + 0.8f * 0.4f * 0.5f, 0.6f * 0.2f + 0.8f * 0.4f * 0.5f,
        std::min(0.6f * 0.9f + 0.8f * 0.4f * 0.5f, 1.0f), 1.0f), ColorAt(colors, 3), 4e-3f);

    // One colour against four pixels: nothing may be blended, or the alpha would become 0.5 as it
    // did for the first entry above.
    covane::Array* shorter = Colors({Game::MakeColor(0.0f, 0.0f, 0.0f, 0.0f)});
    ObjectiveLevel::BlendUnder(&shorter, texture);
    EXPECT_FLOAT_EQ(0.0f, ColorAt(shorter, 0).a) << "lengths differ";
    KemraEngine::Object::DestroyImmediateNow(texture);
}
}
}

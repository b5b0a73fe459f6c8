/*
 * Checks the cursor, tooltip and touch area widgets by building them in a small scene, feeding
 * pointer positions or direct calls, running frames and reading back their public state. The
 * cursor and tooltip are driven through static entry points that act on a shared instance pointer,
 * and the touch area hands its events to a shared input object in the same way. Those pointers and
 * the time scale outlive a single test, so the fixture resets them after each one. Expected
 * positions are measured from the centre of a 1024 x 768 screen.
 */
#include <string>

#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UICursor.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UITooltip.h"
#include "Game/UIKit/UITouchArea.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Game/UIKit/ControlsFixture.h"
#include "Tests/Game/UIKit/FontFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::GameObject;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Adds an atlas and a tooltip builder to the controls fixture, and clears the shared state that
// the widgets under test leave behind.
class PointerTest : public ControlsTest
{
protected:
    void TearDown() override
    {
        // One test freezes time, so the scale goes back to 1 here, even when an assertion ended
        // that test early.
        m_Time->SetTimeScale(1.0f);
        // These pointers are static, so a value left in place would carry over into the next test.
        UICursor::instance = nullptr;
        UITooltip::instance = nullptr;
        TouchTiltInput::Instance = nullptr;
        RunController::Instance = nullptr;
        ControlsTest::TearDown();
    }
    UIAtlas* Atlas()
    {
        // Built on first use and then shared, so the cursor, its replacement sprite and the
        // tooltip background all draw from one atlas within a test.
        if (m_Atlas != nullptr)
            return m_Atlas;
        m_Atlas = MakeWith<UIAtlas>("Atlas");
        m_Atlas->spriteMaterial = MaterialWithTexture(256, 256);
        AddAtlasSprite(m_Atlas, "arrow", Rect{0.0f, 0.0f, 16.0f, 16.0f}, Rect{0.0f, 0.0f, 16.0f, 16.0f});
        AddAtlasSprite(m_Atlas, "item", Rect{32.0f, 0.0f, 24.0f, 24.0f}, Rect{32.0f, 0.0f, 24.0f, 24.0f});
        // The second rectangle is the inner part. Here it starts 4 px in and is 8 of 16 px wide,
        // leaving a 4 px border on each side; the other two sprites have equal rectangles and so
        // no border.
        AddAtlasSprite(m_Atlas, "panel", Rect{64.0f, 0.0f, 16.0f, 16.0f}, Rect{68.0f, 4.0f, 8.0f, 8.0f});
        return m_Atlas;
    }
    // A tooltip under a root of unit scale with a label at (8, -8) of scale
    // 10 and a sliced background with 4 px borders; started.
    UITooltip* MakeTooltip(const char* name)
    {
        GameObject* object = MakeObject(name);
        auto* font = MakeWith<UIFont>("Font");
        font->bmFont = fontfixture::MakeData(true);
        auto* background = MakeWith<UISlicedSprite>("Background", object);
        background->SetAtlas(Atlas());
        background->SetSpriteName(covane::StringNew("panel"));
        auto* label = MakeWith<UILabel>("Text", object);
        label->SetFont(font);
        TransformOf(label)->set_localPosition(Vector3(8.0f, -8.0f, 0.0f));
        TransformOf(label)->set_localScale(Vector3(10.0f, 10.0f, 1.0f));
        auto* tooltip = object->AddComponent<UITooltip>();
        // The label and background are assigned before the first frame runs, so the tooltip
        // already has both when it starts.
        tooltip->text = label;
        tooltip->background = background;
        RunFrames(1);
        return tooltip;
    }

    // GoogleTest constructs a new fixture object for each test, so this cache starts empty every
    // time.
    UIAtlas* m_Atlas = nullptr;
};

TEST_F(PointerTest, TheCursorsClearRestoresTheSpriteItStartedWith)
{
    GameObject* object = MakeObject("Cursor");
    auto* sprite = MakeWith<UISprite>("Arrow", object);
    sprite->SetAtlas(Atlas());
    // The name is set before the cursor's first frame, which makes "arrow" the sprite that Clear
    // must bring back.
    sprite->SetSpriteName(covane::StringNew("arrow"));
    object->AddComponent<UICursor>();
    RunFrames(1);
    EXPECT_EQ(100, sprite->GetDepth());
    UICursor::Set(Atlas(), covane::StringNew("item"));
    EXPECT_EQ("item", covane::StringToUTF8(sprite->GetSpriteName()));
    // The "item" sprite is 24 px wide, so a scale of 24 means one unit per pixel.
    EXPECT_FLOAT_EQ(24.0f, TransformOf(sprite)->get_localScale().x) << "pixel-perfect";
    UICursor::Clear();
    EXPECT_EQ("arrow", covane::StringToUTF8(sprite->GetSpriteName()));
}

TEST_F(PointerTest, TheCursorFollowsThePointerThroughItsCamera)
{
    UICamera* camera = MakeEventCamera();
    GameObject* object = MakeObject("Cursor");
    MakeWith<UISprite>("Arrow", object)->SetAtlas(Atlas());
    auto* cursor = object->AddComponent<UICursor>();
    cursor->uiCamera = camera->GetCachedCamera();
    // Relative to the screen centre this is 612 - 512 = 100 and 284 - 384 = -100.
    Input().mouse = Vector3(612.0f, 284.0f, 0.0f);
    RunFrames(2);
    const Vector3 at = TransformOf(cursor)->get_position();
    EXPECT_NEAR(100.0f, at.x, 1e-2f);
    EXPECT_NEAR(-100.0f, at.y, 1e-2f);
}

// A cursor or tooltip destroyed after a later one woke leaves the entry
// points to the later one.
TEST_F(PointerTest, DestroyingAnEarlierInstanceKeepsTheLaterOne)
{
    UITooltip* first = MakeTooltip("First");
    UITooltip* second = MakeTooltip("Second");
    EXPECT_EQ(second, UITooltip::instance);
    KemraEngine::Object::DestroyImmediateNow(first->get_gameObject());
    EXPECT_EQ(second, UITooltip::instance);
    // The static call must reach the second tooltip, which shows that the pointer is still usable
    // and not merely non-null.
    UITooltip::ShowText(covane::StringNew("ab"));
    EXPECT_FLOAT_EQ(1.0f, second->targetAlpha);
    EXPECT_EQ("ab", covane::StringToUTF8(second->text->GetText()));

    auto* firstCursor = MakeWith<UICursor>("First Cursor");
    auto* secondCursor = MakeWith<UICursor>("Second Cursor");
    KemraEngine::Object::DestroyImmediateNow(firstCursor->get_gameObject());
    EXPECT_EQ(secondCursor, UICursor::instance);
    // Destroying the instance that is current does clear the pointer, unlike destroying the
    // earlier one.
    KemraEngine::Object::DestroyImmediateNow(secondCursor->get_gameObject());
    EXPECT_EQ(nullptr, UICursor::instance);
}

TEST_F(PointerTest, ATooltipNearTheRightAndBottomEdgesStaysWholeOnTheScreen)
{
    UITooltip* tooltip = MakeTooltip("Tooltip");
    tooltip->uiCamera = nullptr;
    // With a width of 40 and a height of 26, a tooltip starting at this point would run past the
    // right edge (1020 + 40 = 1060) and below the bottom (5 - 26 = -21).
    Input().mouse = Vector3(1020.0f, 5.0f, 0.0f);
    UITooltip::ShowText(covane::StringNew("abab"));
    // The text prints 4 x 6 / 10 = 2.4 units wide and 1 high at scale 10;
    // with the 4 px borders and the label's 8 px inset each side: 24 + 8 +
    // (8 - 4) x 2 = 40 wide, 10 + 8 + (8 - 4) x 2 = 26 high.
    EXPECT_FLOAT_EQ(40.0f, tooltip->size.x);
    EXPECT_FLOAT_EQ(26.0f, tooltip->size.y);
    // Screen-centred: the left edge at 1024 - 40, the top at 26 above the bottom.
    EXPECT_FLOAT_EQ(1024.0f - 40.0f - 512.0f, tooltip->rest.x);
    // The resting place is therefore x = 984 - 512 = 472 and y = 26 - 384 = -358.
    EXPECT_FLOAT_EQ(26.0f - 384.0f, tooltip->rest.y);
    RunSeconds(1.0f);
    EXPECT_FLOAT_EQ(1.0f, tooltip->currentAlpha);
    const Vector3 at = TransformOf(tooltip)->get_localPosition();
    EXPECT_FLOAT_EQ(tooltip->rest.x, at.x);
    EXPECT_FLOAT_EQ(tooltip->rest.y, at.y);
    EXPECT_FLOAT_EQ(1.0f, TransformOf(tooltip)->get_localScale().x);
}

TEST_F(PointerTest, TheTooltipStaysPutWhileTheGameIsFrozenAndAnEmptyTextFadesItOut)
{
    UITooltip* tooltip = MakeTooltip("Tooltip");
    m_Time->SetTimeScale(0.0f);
    UITooltip::ShowText(covane::StringNew("ab"));
    RunSeconds(0.5f);
    // The fade follows scaled time, so at scale 0 half a second of frames leaves the tooltip
    // invisible although its text was requested.
    EXPECT_FLOAT_EQ(0.0f, tooltip->currentAlpha);
    EXPECT_FLOAT_EQ(0.0f, tooltip->text->GetAlpha());
    m_Time->SetTimeScale(1.0f);
    // No second ShowText is needed: the pending request fades in once time moves again.
    RunSeconds(1.0f);
    EXPECT_FLOAT_EQ(1.0f, tooltip->currentAlpha);
    EXPECT_FLOAT_EQ(1.0f, tooltip->text->GetAlpha());
    UITooltip::ShowText(covane::StringNew(""));
    RunSeconds(1.0f);
    EXPECT_FLOAT_EQ(0.0f, tooltip->currentAlpha);
    // An empty text only starts the fade-out; the label keeps its old words, so they stay readable
    // while it fades.
    EXPECT_EQ("ab", covane::StringToUTF8(tooltip->text->GetText()));
}

TEST_F(PointerTest, TheTouchAreaHandsPressDragAndReleaseToTheTouchInput)
{
    // The run's state only: its loop stays off.
    MakeWith<RunController>("Run")->set_enabled(false);
    auto* input = MakeWith<TouchTiltInput>("Touch Input");
    ASSERT_EQ(input, TouchTiltInput::Instance);
    GameObject* area = MakeObject("Touch Area");
    auto* hidden = MakeWith<UISprite>("Hidden", area);
    auto* touch = area->AddComponent<UITouchArea>();
    RunFrames(1);
    // The sprite under the touch area is switched off by the time the first frame has run.
    EXPECT_FALSE(hidden->get_enabled());
    // A non-zero start value makes the zero checks below prove that the press resets it.
    input->touchStart = Vector2(7.0f, 7.0f);
    touch->OnPress(true);
    EXPECT_TRUE(input->touching);
    EXPECT_FLOAT_EQ(0.0f, input->touchStart.x);
    EXPECT_FLOAT_EQ(0.0f, input->touchStart.y);
    touch->OnDrag(Vector2(5.0f, 0.0f));
    EXPECT_FLOAT_EQ(5.0f, touch->dragOffset.x);
    // Drag deltas add up, 5 + 5 = 10, until the release sets the offset back to zero.
    touch->OnDrag(Vector2(5.0f, 0.0f));
    EXPECT_FLOAT_EQ(10.0f, touch->dragOffset.x);
    EXPECT_FLOAT_EQ(0.0f, touch->dragOffset.y);
    touch->OnPress(false);
    EXPECT_FLOAT_EQ(0.0f, touch->dragOffset.x);
}
}
}

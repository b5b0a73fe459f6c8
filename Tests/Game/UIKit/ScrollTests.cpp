// The scroll bar, the draggable panel with its spring, the position spring,
// the drag object and the draggable camera, ticked by hand on a clock the
// test moves.
#include <cmath>
#include <string>
#include <vector>

#include "Game/Screens/HudScreen.h"
#include "Game/UIKit/SpringPanel.h"
#include "Game/UIKit/SpringPosition.h"
#include "Game/UIKit/UIDragObject.h"
#include "Game/UIKit/UIDragPanelContents.h"
#include "Game/UIKit/UIDraggableCamera.h"
#include "Game/UIKit/UIDraggablePanel.h"
#include "Game/UIKit/UIDrawCall.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UIRoot.h"
#include "Game/UIKit/UIScrollBar.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UiTools.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::GameObject;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

// Seconds added to the fixture's clock. Later() moves it and SetUp() puts it back to 0.
double s_Offset = 0.0;
double OffsetClock()
{
    return scriptloop::ScriptPlayerLoopFixture::Now() + s_Offset;
}

// A listener of a bar's changes, logging the bar's value.
std::vector<float> s_Changes;
// A script class made for these tests, so that a bar can call a listener by method name. It logs
// the value read from the bar at the moment of the call.
struct BarListener : KemraEngine::MonoBehaviour
{
    // Has to equal the name in the class declaration below, since both stand for the same script
    // type.
    static constexpr const char* kScriptTypeName = "UIKitTestBarListener";
    void Changed(UIScrollBar* bar) { s_Changes.push_back(bar->GetValue()); }
};
// Changed is declared private to the script side, so the test also shows that a listener method
// need not be public.
constexpr covane::MethodDef kListenerMethods[] = {COVANE_METHOD(BarListener, Changed, covane::kMethodPrivate)};
constexpr covane::ClassDef kListener = covane::WithMethods(covane::DeclareClass("Game.dll", "", "UIKitTestBarListener",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(BarListener)), kListenerMethods);
COVANE_REGISTER_CLASS(BarListener, kListener)

class ScrollTest : public UIKitTest
{
protected:
    // The change log is a global, so it is emptied here; otherwise values from an earlier test
    // would be counted.
    void SetUp() override
    {
        UIKitTest::SetUp();
        s_Offset = 0.0;
        s_Changes.clear();
        SetPlatformTimeFunction(&OffsetClock);
    }
    // Moves only the clock. No component notices until a test calls its update or runs a frame.
    void Later(double seconds) { s_Offset += seconds; }

    // A vertical bar of two sprites without borders: background 16 x 120.
    UIScrollBar* Bar(GameObject* parent = nullptr)
    {
        UIScrollBar* bar = MakeWith<UIScrollBar>("Bar", parent);
        UISprite* background = MakeWith<UISprite>("Background", bar->get_gameObject());
        UISprite* thumb = MakeWith<UISprite>("Thumb", bar->get_gameObject());
        // Already taller than wide, so making the bar vertical leaves the size alone. The test
        // with a wide background covers the turn.
        TransformOf(background)->set_localScale(Vector3(16.0f, 120.0f, 1.0f));
        bar->SetBackground(background);
        bar->SetForeground(thumb);
        bar->SetDirection(UIScrollBar::kVertical);
        return bar;
    }

    // A hard-clipped panel of 200 x 120 around contents 200 x `height`
    // tall whose top is at the view's top, with a vertical bar.
    UIDraggablePanel* Panel(float height)
    {
        GameObject* go = MakeObject("Panel");
        UIPanel* panel = go->AddComponent<UIPanel>();
        panel->SetClipping(UIDrawCall::HardClip);
        panel->SetClipRange(Vector4(0.0f, 0.0f, 200.0f, 120.0f));
        m_Contents = MakeWith<QuadWidget>("Contents", go);
        // With the pivot at the top, y 60 is the contents' upper edge. The view is 120 high around
        // 0, so it runs from 60 to -60, and contents 360 high reach down to -300.
        m_Contents->SetPivot(UIWidget::Top);
        TransformOf(m_Contents)->set_localPosition(Vector3(0.0f, 60.0f, 0.0f));
        TransformOf(m_Contents)->set_localScale(Vector3(200.0f, height, 1.0f));
        UIDraggablePanel* drag = go->AddComponent<UIDraggablePanel>();
        // The bar has no sprites and only carries a value and a thumb size, which is what the
        // panel reads and writes.
        m_Bar = MakeWith<UIScrollBar>("Bar");
        drag->verticalBar = m_Bar;
        // Only the enable is run by hand. Start is left to the test, and the one that moves the
        // bar and expects the panel to follow calls it first.
        drag->OnEnable();
        return drag;
    }

    QuadWidget* m_Contents = nullptr;
    UIScrollBar* m_Bar = nullptr;
};

// 1.5 is clamped to 1 before it is stored and sent, so setting 1 afterwards is no change and the
// log keeps one entry. The new value only marks the bar dirty; the sprites wait for Relayout.
TEST_F(ScrollTest, TheValueClampsAndNotifiesOnlyOnAChange)
{
    UIScrollBar* bar = Bar();
    bar->AddListener(MakeWith<BarListener>("Listener"), "Changed");
    bar->SetValue(1.5f);
    bar->SetValue(1.0f);
    EXPECT_EQ(1.0f, bar->GetValue());
    ASSERT_EQ(1u, s_Changes.size());
    EXPECT_EQ(1.0f, s_Changes[0]);
    EXPECT_TRUE(bar->dirty);
    bar->Relayout();
    EXPECT_FALSE(bar->dirty);
}

// The thumb keeps its initial size here and fills the track. It has no distance to travel, so a
// point cannot be turned into a share of it; the value is the start, 0, or 1 when inverted.
TEST_F(ScrollTest, AFullThumbMakesAnyPointTheStart)
{
    UIScrollBar* bar = Bar();
    bar->Relayout();
    bar->ScrollToLocalPoint(Vector2(0.0f, -90.0f));
    EXPECT_EQ(0.0f, bar->GetValue());
    bar->SetInverted(true);
    bar->Relayout();
    bar->ScrollToLocalPoint(Vector2(0.0f, -90.0f));
    EXPECT_EQ(1.0f, bar->GetValue());
}

TEST_F(ScrollTest, AVerticalThumbRunsFromTheTopAndPointsFollowIt)
{
    UIScrollBar* bar = Bar();
    // A quarter of the 120 long track gives a thumb of 30 and leaves 90 to travel. The thumb's
    // pivot is its top, so its y runs from 0 to -90.
    bar->SetThumbSize(0.25f);
    bar->SetValue(0.0f);
    bar->Relayout();
    Transform* thumb = TransformOf(bar->GetForeground());
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), thumb->get_localPosition());
    EXPECT_EQ(Vector3(16.0f, 30.0f, 1.0f), thumb->get_localScale());
    EXPECT_EQ(UIWidget::Top, bar->GetForeground()->GetPivot());
    bar->SetValue(1.0f);
    bar->Relayout();
    EXPECT_EQ(Vector3(0.0f, -90.0f, 0.0f), thumb->get_localPosition());
    // The thumb's centre travels from y -15 to -105.
    bar->ScrollToLocalPoint(Vector2(0.0f, -60.0f));
    // The point is taken as the thumb's centre: (60 - 15) / 90 = 0.5.
    EXPECT_NEAR(0.5f, bar->GetValue(), 1e-6f);
}

// Takes the same path as the test before, but through touches, the event camera and a collider.
// The tolerance is wider because each point is converted to screen coordinates and back.
TEST_F(ScrollTest, APressOnTheTrackPutsTheThumbsCentreUnderTheFinger)
{
    MakeEventCamera();
    UIScrollBar* bar = Bar();
    bar->SetThumbSize(0.25f);
    bar->Relayout();
    // The touch can only hit a collider, and the background has none until this call.
    UiTools::FitWidgetCollider(bar->GetBackground()->get_gameObject());
    // Gives the new components a frame to start before the first touch arrives.
    RunFrames(1);
    // The thumb's centre travels from y -15 to -105: -60 is half way.
    Input().touches = {Touch(0, KemraEngine::TouchPhase::Began, ScreenOf(0.0f, -60.0f))};
    RunFrames(1);
    EXPECT_NEAR(0.5f, bar->GetValue(), 1e-4f);
    // The finger stays down and the thumb follows: (105 - 15) / 90 = 1.
    Input().touches = {Touch(0, KemraEngine::TouchPhase::Moved, ScreenOf(0.0f, -105.0f))};
    RunFrames(1);
    EXPECT_NEAR(1.0f, bar->GetValue(), 1e-4f);
    // The release gets a frame of its own, so the press is over before the touches are cleared.
    Input().touches = {Touch(0, KemraEngine::TouchPhase::Ended, ScreenOf(0.0f, -105.0f))};
    RunFrames(1);
    Input().touches.clear();
}

TEST_F(ScrollTest, TheThumbKeepsClearOfBothSpritesBorders)
{
    UIAtlas* atlas = MakeWith<UIAtlas>("Atlas");
    atlas->spriteMaterial = MaterialWithTexture(64, 64);
    const struct
    {
        const char* name;
        KemraEngine::Rect outer, inner;
    } records[] = {{"track", {0.0f, 0.0f, 16.0f, 16.0f}, {2.0f, 2.0f, 12.0f, 12.0f}},
        {"thumb", {20.0f, 0.0f, 16.0f, 16.0f}, {24.0f, 4.0f, 8.0f, 8.0f}}};
    // The gap between outer and inner rectangle is the border: 2 on each side for the track (2 +
    // 12 + 2) and 4 for the thumb (4 + 8 + 4).
    for (const auto& r : records)
    {
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew(r.name);
        entry->outer = r.outer;
        entry->inner = r.inner;
        covane::ListAdd(atlas->spriteList, &entry);
    }
    UIScrollBar* bar = MakeWith<UIScrollBar>("Bar");
    UISlicedSprite* track = MakeWith<UISlicedSprite>("Track", bar->get_gameObject());
    UISlicedSprite* thumb = MakeWith<UISlicedSprite>("Thumb", bar->get_gameObject());
    track->SetAtlas(atlas);
    track->SetSpriteName(covane::StringNew("track"));
    thumb->SetAtlas(atlas);
    thumb->SetSpriteName(covane::StringNew("thumb"));
    TransformOf(track)->set_localScale(Vector3(16.0f, 120.0f, 1.0f));
    bar->SetBackground(track);
    bar->SetForeground(thumb);
    bar->SetDirection(UIScrollBar::kVertical);
    bar->SetThumbSize(0.5f);
    // Borders 2 (track) and 4 (thumb): usable 116, thumb 58 plus 8.
    bar->Relayout();
    EXPECT_EQ(Vector3(0.0f, 2.0f, 0.0f), TransformOf(thumb)->get_localPosition()) << "fb.y - bb.y at the top";
    // Length: the track keeps 120 - 4 = 116, half of that is 58, and the thumb's own borders add
    // 8, giving 66. Across: 16 - 4 + 8 = 20.
    EXPECT_EQ(Vector3(20.0f, 66.0f, 1.0f), TransformOf(thumb)->get_localScale());
    bar->SetValue(1.0f);
    bar->Relayout();
    // The thumb travels 116 - 58 = 58, so its top goes from 2 to 2 - 58 = -56. Its lower end is
    // then at -122, as far past the track's end as it was past the top.
    EXPECT_EQ(Vector3(0.0f, -56.0f, 0.0f), TransformOf(thumb)->get_localPosition());
}

// The background is wider than high, which does not suit a vertical bar, so width and height are
// swapped. The layout runs inside SetDirection, so nothing is left dirty.
TEST_F(ScrollTest, AWideBackgroundTurnsWhenTheBarBecomesVertical)
{
    UIScrollBar* bar = MakeWith<UIScrollBar>("Bar");
    UISprite* background = MakeWith<UISprite>("Background", bar->get_gameObject());
    TransformOf(background)->set_localScale(Vector3(120.0f, 16.0f, 1.0f));
    bar->SetBackground(background);
    bar->SetForeground(MakeWith<UISprite>("Thumb", bar->get_gameObject()));
    bar->SetDirection(UIScrollBar::kVertical);
    EXPECT_EQ(Vector3(16.0f, 120.0f, 1.0f), TransformOf(background)->get_localScale());
    EXPECT_FALSE(bar->dirty) << "laid out at once";
}

// 0.001 itself already counts as hidden, and both sprites' objects are switched off. The bar must
// still report that alpha, and a higher one has to switch the objects on again.
TEST_F(ScrollTest, AnAlphaAtTheThresholdHidesTheSprites)
{
    UIScrollBar* bar = Bar();
    bar->SetAlpha(0.001f);
    EXPECT_FALSE(bar->GetForeground()->get_gameObject()->get_active());
    EXPECT_FALSE(bar->GetBackground()->get_gameObject()->get_active());
    EXPECT_NEAR(0.001f, bar->GetAlpha(), 1e-7f);
    bar->SetAlpha(0.5f);
    EXPECT_TRUE(bar->GetForeground()->get_gameObject()->get_active());
}

// The thumb shows the visible share, 120 / 360. The contents can scroll 360 - 120 = 240, so a move
// of 120 is half way and a second one reaches the end.
TEST_F(ScrollTest, ThePanelKeepsItsBarInStepWithTheContents)
{
    UIDraggablePanel* drag = Panel(360.0f);
    drag->SyncBars(true);
    EXPECT_NEAR(1.0f / 3.0f, m_Bar->GetThumbSize(), 1e-6f);
    EXPECT_NEAR(0.0f, m_Bar->GetValue(), 1e-6f);
    drag->MoveBy(Vector3(5.0f, 120.0f, 0.0f));
    EXPECT_NEAR(0.5f, m_Bar->GetValue(), 1e-6f);
    EXPECT_EQ(0.0f, TransformOf(drag)->get_localPosition().x) << "x is never moved";
    // The clip range moves against the transform by the same amount. That keeps the window in
    // place on screen while the contents slide through it.
    EXPECT_NEAR(-120.0f, drag->panel->GetClipRange().y, 1e-4f);
    drag->MoveBy(Vector3(0.0f, 120.0f, 0.0f));
    EXPECT_NEAR(1.0f, m_Bar->GetValue(), 1e-6f);
}

TEST_F(ScrollTest, ContentsAsTallAsTheViewFillTheBar)
{
    UIDraggablePanel* drag = Panel(120.0f);
    // A wrong size on purpose, so the check proves that SyncBars writes the full thumb even with
    // nothing to scroll.
    m_Bar->SetThumbSize(0.5f);
    drag->SyncBars(true);
    EXPECT_EQ(1.0f, m_Bar->GetThumbSize());
    EXPECT_EQ(0.0f, m_Bar->GetValue());
}

// Writes go both ways between bar and panel, so the panel has to tell its own from the player's.
// If SyncBars came back as a scroll, the panel would move while it was only reporting its
// position.
TEST_F(ScrollTest, ABarMovedByThePlayerScrollsThePanelButThePanelsOwnWritesDoNot)
{
    UIDraggablePanel* drag = Panel(360.0f);
    drag->Start();
    const Vector3 before = TransformOf(drag)->get_localPosition();
    drag->SyncBars(true);
    EXPECT_EQ(before, TransformOf(drag)->get_localPosition());
    // From outside the panel this looks like the player's move, so the contents travel -60 -
    // (-300) = 240 upwards.
    m_Bar->SetValue(1.0f);
    // The bottom: the contents' bottom (-300) meets the view's (-60).
    EXPECT_NEAR(240.0f, TransformOf(drag)->get_localPosition().y, 1e-3f);
    EXPECT_NEAR(-240.0f, drag->panel->GetClipRange().y, 1e-3f);
}

// Pulling down by 40 opens a gap under the view's top. The release adds a spring whose target is
// the resting position 0.
TEST_F(ScrollTest, AReleasePastTheTopSpringsBackAndTheSpringEndsDisabled)
{
    UIDraggablePanel* drag = Panel(360.0f);
    drag->PressContents(true);
    drag->MoveBy(Vector3(0.0f, -40.0f, 0.0f));
    drag->PressContents(false);
    SpringPanel* spring = drag->GetComponent<SpringPanel>();
    ASSERT_NE(nullptr, spring);
    EXPECT_EQ(13.0f, spring->springStrength);
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), spring->targetPosition);
    // The spring is ticked by hand, so its clock is started by hand too.
    spring->OnEnable();
    // Capped at 200 steps of 16 ms, so a spring that never ended would fail the check below
    // instead of hanging the run.
    for (int frame = 0; frame < 200 && spring->get_enabled(); ++frame)
    {
        Later(0.016);
        spring->Update();
    }
    EXPECT_FALSE(spring->get_enabled());
    // An exact comparison holds because the spring lands on its target when it finishes rather
    // than stopping close to it.
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), TransformOf(drag)->get_localPosition());
    EXPECT_NEAR(0.0f, drag->panel->GetClipRange().y, 1e-3f);
}

// Momentum decays per millisecond, so 10 ms multiply it ten times. At 0.01 the factor is 0.997 and
// the panel moves; at 0.0001 the factor is 0.991 and the panel stays where it is.
TEST_F(ScrollTest, AFlickCoastsAtNineNinetySevenThenDecaysWithoutMoving)
{
    // Tall contents leave plenty of room to scroll, so the end of the contents does not disturb
    // the coasting.
    UIDraggablePanel* drag = Panel(1000.0f);
    // Set by hand, since no press comes first to work it out.
    drag->canDrag = true;
    drag->SetMomentumVector(Vector3(0.0f, 0.01f, 0.0f));
    Later(0.010);
    drag->LateUpdate();
    EXPECT_NEAR(0.01f * std::pow(0.997f, 10.0f), drag->GetMomentumVector().y, 1e-7f);
    EXPECT_GT(TransformOf(drag)->get_localPosition().y, 0.0f);

    drag->SetMomentumVector(Vector3(0.0f, 0.0001f, 0.0f));
    const Vector3 at = TransformOf(drag)->get_localPosition();
    Later(0.010);
    drag->LateUpdate();
    EXPECT_NEAR(0.0001f * std::pow(0.991f, 10.0f), drag->GetMomentumVector().y, 1e-9f);
    EXPECT_EQ(at, TransformOf(drag)->get_localPosition());
}

TEST_F(ScrollTest, AFingerDragsTheContentsUpButNeverSideways)
{
    MakeEventCamera();
    UIDraggablePanel* drag = Panel(360.0f);
    UiTools::FitWidgetCollider(m_Contents->get_gameObject());
    m_Contents->get_gameObject()->AddComponent<UIDragPanelContents>();
    RunFrames(1);
    // Up by 40, then 50 to the right at the same height. Only the first step may move the panel,
    // so it ends at y 40 and x 0, with the clip range at -40.
    const Vector2 path[] = {ScreenOf(0.0f, 0.0f), ScreenOf(0.0f, 40.0f), ScreenOf(50.0f, 40.0f)};
    const KemraEngine::TouchPhase phases[] = {
        KemraEngine::TouchPhase::Began, KemraEngine::TouchPhase::Moved, KemraEngine::TouchPhase::Moved};
    // One touch phase per frame, because input is read once for each frame that runs.
    for (int i = 0; i < 3; ++i)
    {
        Input().touches = {Touch(0, phases[i], path[i])};
        RunFrames(1);
    }
    EXPECT_NEAR(40.0f, TransformOf(drag)->get_localPosition().y, 1e-3f);
    EXPECT_EQ(0.0f, TransformOf(drag)->get_localPosition().x);
    EXPECT_NEAR(-40.0f, drag->panel->GetClipRange().y, 1e-3f);
    EXPECT_EQ(1, drag->touchCount);
    // The count drops only when the release has been handled, so the ended touch needs its own
    // frame.
    Input().touches = {Touch(0, KemraEngine::TouchPhase::Ended, path[2])};
    RunFrames(1);
    Input().touches.clear();
    EXPECT_EQ(0, drag->touchCount);
}

// Contents of 100 fit into the view of 120, so dragging is locked. The press is counted all the
// same, so the release that follows finds its match.
TEST_F(ScrollTest, LockWhenFitsCountsThePressButDragsNothing)
{
    UIDraggablePanel* drag = Panel(100.0f);
    drag->lockWhenFits = true;
    drag->PressContents(true);
    EXPECT_EQ(1, drag->touchCount);
    EXPECT_FALSE(drag->canDrag);
    EXPECT_FALSE(drag->pressed);
}

TEST_F(ScrollTest, TheTouchCountNeverGoesNegativeAndADisableClearsIt)
{
    UIDraggablePanel* drag = Panel(360.0f);
    drag->barVisibility = UIDraggablePanel::kWhileDragging;
    // Replaces the panel's bare bar with one that has sprites, starting fully transparent, so the
    // fade can be followed from 0.
    UIScrollBar* bar = Bar();
    drag->verticalBar = bar;
    bar->SetAlpha(0.0f);
    // A release on its own must leave the count at 0. At -1, the next press would only bring it
    // back to 0 and look like no touch.
    drag->PressContents(false);
    EXPECT_EQ(0, drag->touchCount) << "a release without its press";
    drag->PressContents(true);
    drag->set_enabled(false);
    EXPECT_EQ(0, drag->touchCount) << "a press whose release never came";
    EXPECT_FALSE(drag->pressed);
    drag->set_enabled(true);

    // A normal drag: in within 1/6 s, out at half that speed.
    drag->PressContents(true);
    // Restarts the panel's clock, so the first step below measures exactly 0.1 s.
    drag->OnEnable();
    Later(0.1);
    drag->LateUpdate();
    // Fading in takes 1/6 s, so 0.1 s gives 0.1 x 6 = 0.6, and the next step would pass 1 and is
    // held there.
    EXPECT_NEAR(0.6f, bar->GetAlpha(), 1e-5f);
    Later(0.1);
    drag->LateUpdate();
    EXPECT_EQ(1.0f, bar->GetAlpha());
    drag->PressContents(false);
    drag->StopSpring();
    Later(0.1);
    drag->LateUpdate();
    // Fading out runs at 3 per second: 1 - 0.1 x 3 = 0.7.
    EXPECT_NEAR(0.7f, bar->GetAlpha(), 1e-5f);
}

// Two steps one way add up: 1 x 2 + 1 x 2 = 4. A step the other way drops that sum first, so the
// result is -2 and not 4 - 2 = 2.
TEST_F(ScrollTest, AlternatingWheelInputStartsTheWheelMomentumAgain)
{
    UIDraggablePanel* drag = Panel(360.0f);
    drag->wheelFactor = 2.0f;
    drag->WheelContents(1.0f);
    drag->WheelContents(1.0f);
    EXPECT_EQ(4.0f, drag->wheelMomentum);
    drag->WheelContents(-1.0f);
    EXPECT_EQ(-2.0f, drag->wheelMomentum);
}

// The legacy reference names a plain panel without a draggable one. SetPanel puts the missing
// component on that same object, stores it as the target and clears the old reference.
TEST_F(ScrollTest, TheContentsForwarderTakesItsLegacyPanelsDraggablePanel)
{
    GameObject* panelObject = MakeObject("Legacy");
    UIPanel* panel = panelObject->AddComponent<UIPanel>();
    GameObject* item = MakeObject("Item", panelObject);
    UIDragPanelContents* contents = item->AddComponent<UIDragPanelContents>();
    contents->legacyPanel = panel;
    contents->SetPanel(false);
    EXPECT_FALSE(contents->legacyPanel);
    ASSERT_TRUE(contents->targetPanel);
    EXPECT_EQ(panelObject, contents->targetPanel->get_gameObject());
}

TEST_F(ScrollTest, ASpringPositionIsAddedEnabledAndRetargetsKeepingItsThreshold)
{
    GameObject* go = MakeObject("Sprung");
    SpringPosition* spring = SpringPosition::Begin(go, Vector3(100.0f, 0.0f, 0.0f), 13.0f);
    ASSERT_NE(nullptr, spring);
    EXPECT_TRUE(spring->get_enabled());
    spring->useRealTime = true;
    // Called after useRealTime is set, so the real-time clock starts from this moment.
    spring->OnEnable();
    Later(0.016);
    spring->Update();
    // The first update sets the threshold from the distance: a thousandth of 100 is 0.1.
    EXPECT_NEAR(0.1f, spring->threshold, 1e-5f);
    SpringPosition::Begin(go, Vector3(50.0f, 0.0f, 0.0f), 13.0f);
    // The second Begin reuses the component and leaves the threshold alone, though the way to the
    // new target is shorter.
    EXPECT_NEAR(0.1f, spring->threshold, 1e-5f);
    // Bounded for the same reason as the panel's spring loop: one that never ends has to fail, not
    // hang.
    for (int frame = 0; frame < 300 && spring->get_enabled(); ++frame)
    {
        Later(0.016);
        spring->Update();
    }
    EXPECT_FALSE(spring->get_enabled());
    EXPECT_EQ(Vector3(50.0f, 0.0f, 0.0f), TransformOf(go)->get_localPosition());
}

TEST_F(ScrollTest, ThePanelsAnimatedConstraintStartsASpring)
{
    GameObject* go = MakeObject("Clip");
    UIPanel* panel = go->AddComponent<UIPanel>();
    panel->SetClipping(UIDrawCall::HardClip);
    panel->SetClipRange(Vector4(0.0f, 0.0f, 100.0f, 100.0f));
    QuadWidget* item = MakeWith<QuadWidget>("Item", go);
    TransformOf(item)->set_localScale(Vector3(20.0f, 20.0f, 1.0f));
    TransformOf(item)->set_localPosition(Vector3(80.0f, 0.0f, 0.0f));
    // False asks for the animated way: the call starts a spring and leaves the item where it is.
    EXPECT_TRUE(panel->ConstrainTargetToWidgets(TransformOf(item), false));
    SpringPosition* spring = item->GetComponent<SpringPosition>();
    ASSERT_NE(nullptr, spring);
    EXPECT_TRUE(spring->useRealTime);
    EXPECT_FALSE(spring->useWorldSpace);
    EXPECT_EQ(13.0f, spring->springStrength);
    // The item is 20 wide at x 80 and reaches 90, while the clip ends at 50. It has to go back by
    // 40, so the target is x 40. The target is in local coordinates, hence no world space.
    EXPECT_EQ(Vector3(40.0f, 0.0f, 0.0f), spring->targetPosition);
    EXPECT_EQ(Vector3(80.0f, 0.0f, 0.0f), TransformOf(item)->get_localPosition()) << "it moves over time";
}

TEST_F(ScrollTest, AFixedLimitCameraSpringsBackToItsLimits)
{
    // One start above the allowed range and one below it, so both limits are checked.
    for (float start : {0.0f, -3000.0f})
    {
        GameObject* go = MakeObject("Store Camera");
        go->AddComponent<KemraEngine::Camera>();
        GameObject* bounded = MakeObject("Bounds");
        MakeObject("Child", bounded);
        UIDraggableCamera* camera = go->AddComponent<UIDraggableCamera>();
        camera->boundsRoot = TransformOf(bounded);
        camera->Awake();
        camera->useFixedLimits = true;
        TransformOf(go)->set_localPosition(Vector3(5.0f, start, 0.0f));
        EXPECT_TRUE(camera->ConstrainView(false));
        SpringPosition* spring = go->GetComponent<SpringPosition>();
        ASSERT_NE(nullptr, spring);
        EXPECT_TRUE(spring->useWorldSpace);
        EXPECT_TRUE(spring->useRealTime);
        // From 0 the camera returns to the upper limit -55 and from -3000 to the lower one -2366.
        // Its x of 5 is kept, since the limits hold for y only.
        EXPECT_EQ(Vector3(5.0f, start == 0.0f ? -55.0f : -2366.0f, 0.0f), spring->targetPosition);
    }
}

TEST_F(ScrollTest, ACameraDragTurnsPixelsIntoUnitsAgainstTheFinger)
{
    // The height of 640 is part of the sum below. It is set back at the end, as it would otherwise
    // reach later tests.
    SetScreenSize(480, 640);
    GameObject* hudObject = MakeObject("Hud");
    HudScreen* hud = hudObject->AddComponent<HudScreen>();
    HudScreen::Instance = hud;
    GameObject* hudCameraObject = MakeObject("Hud Camera");
    auto* hudCamera = hudCameraObject->AddComponent<KemraEngine::Camera>();
    // An orthographic size of 1 is half the view's height, so the screen shows 2 units from top to
    // bottom.
    hudCamera->set_orthographicSize(1.0f);
    hud->hudCamera = hudCamera;

    GameObject* rootObject = MakeObject("Root");
    UIRoot* root = rootObject->AddComponent<UIRoot>();
    root->automatic = true;
    GameObject* go = MakeObject("Store Camera", rootObject);
    go->AddComponent<KemraEngine::Camera>();
    UIDraggableCamera* camera = go->AddComponent<UIDraggableCamera>();
    camera->boundsRoot = TransformOf(rootObject);
    camera->axisScale = Vector2(1.0f, 1.0f);
    camera->Awake();
    camera->Start();
    camera->DragContents(Vector2(0.0f, 100.0f));
    // 2 units over 640 pixels make 0.003125 per pixel, so 100 pixels are 0.3125. The sign is
    // negative because the camera moves against the finger, which makes the contents follow it.
    EXPECT_NEAR(-0.3125f, TransformOf(go)->get_localPosition().y, 1e-6f);
    // Cleared by hand because the static pointer would still name this test's object after it is
    // gone.
    HudScreen::Instance = nullptr;
    SetScreenSize(kScreenWidth, kScreenHeight);
}

TEST_F(ScrollTest, ADragObjectWithoutAPanelDoesNotCoast)
{
    GameObject* target = MakeObject("Window");
    UIDragObject* drag = MakeWith<UIDragObject>("Handle");
    drag->dragTarget = TransformOf(target);
    drag->keepWithinClip = true;
    // No panel stands above the target, so the search ends empty and switches the clip option off.
    drag->FindClipPanel();
    EXPECT_FALSE(drag->keepWithinClip) << "no panel: off for good";
    drag->momentum = Vector3(1.0f, 0.0f, 0.0f);
    drag->OnEnable();
    Later(0.010);
    drag->LateUpdate();
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), TransformOf(target)->get_position());
    // Ten milliseconds only decay the momentum by 0.991 each. None of it reaches the target's
    // position.
    EXPECT_NEAR(std::pow(0.991f, 10.0f), drag->momentum.x, 1e-6f);
}
}
}

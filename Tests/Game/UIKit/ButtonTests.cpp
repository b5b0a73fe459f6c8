/*
 * Checks the button components by what they leave behind: colours, transforms, delivered messages,
 * started tweens and animations, the selected object and played sounds. Most tests build a button,
 * run a frame so its components start, and send it the notification directly; the first one drives
 * real touches through the event camera. Effects that take time are read after about a third of a
 * second, when they have ended. Player and sound controller are reached through static instances,
 * which the tests set and the fixture clears.
 */
#include <string>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/UIKit/ActiveAnimation.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UIButtonColor.h"
#include "Game/UIKit/UIButtonKeys.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UIButtonSound.h"
#include "Game/UIKit/UIButtonTransforms.h"
#include "Game/UIKit/UIButtonTween.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIImageButton.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/animation/Animation.h"
#include "Tests/Game/UIKit/ControlsFixture.h"
#include "Tests/Game/UIKit/LegacyClipSupport.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::GameObject;
using KemraEngine::TouchPhase;
using KemraEngine::Vector3;

const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// The hover and pressed colours are what the button components use when a test sets none, so a
// change of those defaults shows up here.
const Color kHover(0.6f, 1.0f, 0.2f, 1.0f);
const Color kPressed(0.5f, 0.5f, 0.5f, 1.0f);

class UIButtonTest : public ControlsTest
{
protected:
    void TearDown() override
    {
        // The tests store their own objects in these static pointers. Clearing them keeps the next
        // test from meeting a player or controller that belonged to this one.
        AudioController::Instance = nullptr;
        PlayerCharacter::Instance = nullptr;
        ControlsTest::TearDown();
    }
    // Delivers a notification straight to the object, so no camera or touch is needed. The
    // receiver is optional because several tests send notifications that the button is meant to
    // ignore.
    static void Send(GameObject* to, const char* name, covane::Object* argument = nullptr)
    {
        to->SendMessage(covane::StringNew(name), argument, KemraEngine::SendMessageOptions::ReceiverOptional);
    }
    static Color ColorOf(GameObject* button) { return button->GetComponent<UIWidget>()->GetColor(); }
    // One finger for a frame at world (0, 0), where the buttons are.
    void Finger(TouchPhase phase)
    {
        // Replaces the whole touch list. The finger keeps id 0 through its phases, which ties the
        // release to its press. The list stays as it is after the frame, so the test has to clear
        // it once the finger is gone.
        Input().touches = {Touch(0, phase, ScreenOf(0.0f, 0.0f))};
        RunFrames(1);
    }
};

// A touch press and release on a colour button: the pressed colour while
// held, the hover colour after (a touch sends no hover-out).
TEST_F(UIButtonTest, ATouchClickOnAColourButtonEndsOnTheHoverColour)
{
    MakeEventCamera();
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    button->AddComponent<UIButtonColor>();
    RunFrames(1);
    Finger(TouchPhase::Began);
    // Holds the finger still. Leaving the list alone would report a new touch beginning in every
    // frame of the wait.
    Input().touches = {Touch(0, TouchPhase::Stationary, ScreenOf(0.0f, 0.0f))};
    RunSeconds(0.3f);
    ExpectColor(kPressed, ColorOf(button), "held");
    Finger(TouchPhase::Ended);
    Input().touches.clear();
    RunSeconds(0.3f);
    ExpectColor(kHover, ColorOf(button), "released");
    // Hover and other notifications are left out; what remains must arrive in this order, with the
    // release reported before the click.
    EXPECT_EQ((std::vector<std::string>{"OnPress(true)", "OnPress(false)", "OnClick"}), [&] {
        std::vector<std::string> lines;
        for (const std::string& line : NotificationsOf("Button"))
            if (line.rfind("OnPress", 0) == 0 || line == "OnClick")
                lines.push_back(line);
        return lines;
    }());
}

TEST_F(UIButtonTest, AButtonDisabledAtStartShowsTheDisabledColourAtOnceAndIgnoresHover)
{
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    // A disabled collider is what makes the button count as disabled, so it is switched off before
    // the component is added.
    button->GetComponent<KemraEngine::Collider>()->set_enabled(false);
    auto* ui = button->AddComponent<UIButton>();
    ui->disabledColor = Color(0.2f, 0.2f, 0.2f, 1.0f);
    // The disabled colour was set after the component was added. Switching the object off and on
    // makes the button come up again with that colour in place, and no frame runs before the
    // check.
    button->SetActiveRecursively(false);
    button->SetActiveRecursively(true);
    ExpectColor(ui->disabledColor, ColorOf(button), "at once");
    RunFrames(1);
    // The wait after this gives a wrongly started fade time to show.
    Send(button, "OnHover", Game::Box(true));
    RunSeconds(0.3f);
    ExpectColor(ui->disabledColor, ColorOf(button), "hover ignored");
    EXPECT_FALSE(ui->GetIsEnabled());

    // Enabling brings the widget back to its own white, after which the same hover that was
    // ignored before takes effect.
    ui->SetIsEnabled(true);
    RunSeconds(0.3f);
    ExpectColor(kWhite, ColorOf(button), "enabled again");
    Send(button, "OnHover", Game::Box(true));
    RunSeconds(0.3f);
    ExpectColor(kHover, ColorOf(button), "hovered");
}

TEST_F(UIButtonTest, AScaleButtonPressedWhileHoveredScalesTheRestValueAndReturnsToIt)
{
    GameObject* button = MakeButton("Button", 0.0f, 0.0f, 100.0f, 40.0f);
    button->AddComponent<UIButtonScale>();
    RunFrames(1);
    // The rest value is taken at the first hover, not at start.
    TransformOf(button)->set_localScale(Vector3(200.0f, 80.0f, 1.0f));
    Send(button, "OnHover", Game::Box(true));
    RunSeconds(0.3f);
    const Vector3 hovered = TransformOf(button)->get_localScale();
    // The hover factor is 1.1, taken from the scale set just above: 200 becomes 220 and 80 becomes
    // 88. A rest value taken at the start would have given 110 and 44.
    EXPECT_NEAR(220.0f, hovered.x, 1e-3f);
    EXPECT_NEAR(88.0f, hovered.y, 1e-3f);
    Send(button, "OnPress", Game::Box(true));
    RunSeconds(0.3f);
    const Vector3 pressed = TransformOf(button)->get_localScale();
    // The press multiplies the rest value by 1.05, giving 210, and not the hovered 220, which
    // would give 231.
    EXPECT_NEAR(210.0f, pressed.x, 1e-3f);
    EXPECT_NEAR(84.0f, pressed.y, 1e-3f);
    EXPECT_EQ(UITweener::kEaseInOut, button->GetComponent<TweenScale>()->easing);
    // No hover-out was sent, yet the release goes back to the rest value and not to the hovered
    // scale.
    Send(button, "OnPress", Game::Box(false));
    RunSeconds(0.3f);
    const Vector3 released = TransformOf(button)->get_localScale();
    EXPECT_NEAR(200.0f, released.x, 1e-3f);
    EXPECT_NEAR(80.0f, released.y, 1e-3f);
}

TEST_F(UIButtonTest, AnOffsetButtonAddsItsOffsetAndARotationButtonTurnsByItsAngles)
{
    GameObject* offset = MakeButton("Offset", 10.0f, 20.0f);
    offset->AddComponent<UIButtonOffset>();
    GameObject* rotation = MakeButton("Rotation", 0.0f, 0.0f);
    rotation->AddComponent<UIButtonRotation>()->pressed = Vector3(0.0f, 0.0f, 90.0f);
    RunFrames(1);
    Send(offset, "OnPress", Game::Box(true));
    Send(rotation, "OnPress", Game::Box(true));
    RunSeconds(0.3f);
    const Vector3 at = TransformOf(offset)->get_localPosition();
    // The default pressed offset is 2 right and 2 down, added to where the button stands: 10 + 2 =
    // 12 and 20 - 2 = 18.
    EXPECT_NEAR(12.0f, at.x, 1e-3f);
    EXPECT_NEAR(18.0f, at.y, 1e-3f);
    // The tolerance is wider here, since the angle is read back from a rotation.
    EXPECT_NEAR(90.0f, TransformOf(rotation)->get_localEulerAngles().z, 1e-2f);
}

TEST_F(UIButtonTest, TheMessageGoesToEveryActiveObjectUnderTheTargetWithTheButtonAsArgument)
{
    ControlsReceiver* target = MakeReceiver("Target");
    MakeWith<ControlsReceiver>("Child", target->get_gameObject());
    ControlsReceiver* hidden = MakeWith<ControlsReceiver>("Hidden", target->get_gameObject());
    // Including the children covers active objects only; this one would otherwise add a third line
    // to the result.
    hidden->get_gameObject()->set_active(false);
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    auto* message = button->AddComponent<UIButtonMessage>();
    message->target = target->get_gameObject();
    message->functionName = covane::StringNew("OnButton");
    message->includeChildren = true;
    RunFrames(1);
    Send(button, "OnClick");
    EXPECT_EQ((std::vector<std::string>{"Target.OnButton(Button)", "Child.OnButton(Button)"}), Received());

    // Other triggers do not send on a click; a press trigger sends on the press.
    Received().clear();
    // From here the child is left out as well, so the press at the end reaches the target alone.
    message->includeChildren = false;
    message->trigger = UIButtonMessage::Press;
    Send(button, "OnClick");
    // A release also arrives as OnPress, with false, and must not set off the press trigger.
    Send(button, "OnPress", Game::Box(false));
    EXPECT_TRUE(Received().empty());
    Send(button, "OnPress", Game::Box(true));
    EXPECT_EQ(std::vector<std::string>{"Target.OnButton(Button)"}, Received());
}

TEST_F(UIButtonTest, TheRecolourKeepsEachWidgetsAlpha)
{
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    // The widget is half transparent and the highlight is opaque, so the two alphas cannot be
    // confused: the result takes red, green and blue from the highlight and 0.5 from the widget.
    button->GetComponent<UIWidget>()->SetColor(Color(0.1f, 0.2f, 0.3f, 0.5f));
    auto* message = button->AddComponent<UIButtonMessage>();
    message->highlightColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
    RunFrames(1);
    Send(button, "OnHover", Game::Box(true));
    ExpectColor(Color(1.0f, 0.0f, 0.0f, 0.5f), ColorOf(button), "highlighted");
    // The original colour is restored, so the component must have kept it before recolouring. No
    // time passes here; both changes apply at once.
    Send(button, "OnHover", Game::Box(false));
    ExpectColor(Color(0.1f, 0.2f, 0.3f, 0.5f), ColorOf(button), "back");
}

TEST_F(UIButtonTest, TheGameMessageButtonSendsNothingWithoutAPlayerWhenItChecksOne)
{
    ControlsReceiver* target = MakeReceiver("Target");
    // Behaviour and object are both switched off, so the test can tell whether the button has
    // touched either of them.
    target->set_enabled(false);
    target->get_gameObject()->set_active(false);
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    auto* message = button->AddComponent<UIButtonMessage2>();
    message->target = target->get_gameObject();
    message->functionName = covane::StringNew("OnSubmit");
    // No player instance is set in this test, and with the check on that stops the click before
    // anything is enabled, activated or sent.
    message->checkPlayer = true;
    RunFrames(1);
    Send(button, "OnClick");
    EXPECT_TRUE(Received().empty());
    EXPECT_FALSE(target->get_gameObject()->get_active());

    // Without the check: the named behaviour enabled, the target activated, no argument.
    message->checkPlayer = false;
    // Names the behaviour on the target that the button enables before sending. The received line
    // then has no brackets, as this button passes no argument.
    message->componentName = covane::StringNew(ControlsReceiver::kScriptTypeName);
    Send(button, "OnClick");
    EXPECT_TRUE(target->get_enabled());
    EXPECT_TRUE(target->get_gameObject()->get_active());
    EXPECT_EQ(std::vector<std::string>{"Target.OnSubmit"}, Received());
}

TEST_F(UIButtonTest, TheGameMessageButtonWaitsWhileThePlayerIsStopped)
{
    auto* player = MakeWith<PlayerCharacter>("Player");
    PlayerCharacter::Instance = player;
    ControlsReceiver* target = MakeReceiver("Target");
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    auto* message = button->AddComponent<UIButtonMessage2>();
    message->target = target->get_gameObject();
    message->functionName = covane::StringNew("OnSubmit");
    message->checkPlayer = true;
    RunFrames(1);
    player->stopped = true;
    Send(button, "OnClick");
    // The click made while the player is stopped is dropped, not kept for later: after the second
    // click exactly one message has arrived.
    EXPECT_TRUE(Received().empty());
    player->stopped = false;
    Send(button, "OnClick");
    EXPECT_EQ(std::vector<std::string>{"Target.OnSubmit"}, Received());
}

TEST_F(UIButtonTest, AColourButtonWithNothingToColourWarnsAndDisablesItself)
{
    LogCapture log;
    // Has neither a widget nor a renderer, so the component finds no colour to work with when it
    // starts.
    GameObject* plain = MakeObject("Plain");
    auto* colour = plain->AddComponent<UIButtonColor>();
    RunFrames(1);
    EXPECT_FALSE(colour->get_enabled());
    EXPECT_TRUE(log.Contains("\"Plain\" has nothing for UIButtonColor to color"));
    // The renderer's material gives the colour when there is no widget.
    GameObject* lit = MakeObject("Lit");
    auto* renderer = lit->AddComponent<KemraEngine::MeshRenderer>();
    KemraEngine::Material* material = MaterialWithTexture(4, 4);
    material->set_color(Color(0.25f, 0.5f, 0.75f, 1.0f));
    renderer->set_sharedMaterial(material);
    auto* tinted = lit->AddComponent<UIButtonColor>();
    RunFrames(1);
    EXPECT_TRUE(tinted->get_enabled());
    ExpectColor(Color(0.25f, 0.5f, 0.75f, 1.0f), tinted->GetDefaultColor(), "from the material");
}

TEST_F(UIButtonTest, ATweenButtonPlaysOnlyTheTweenersOfItsGroup)
{
    GameObject* target = MakeObject("Panel");
    auto* move = target->AddComponent<TweenPosition>();
    move->to = Vector3(10.0f, 0.0f, 0.0f);
    // Both tweeners start disabled, so the enabled flag afterwards tells which one the click has
    // played. This one keeps its default group, which is not the button's group 1.
    move->set_enabled(false);
    auto* grow = target->AddComponent<TweenScale>();
    grow->group = 1;
    grow->to = Vector3(2.0f, 2.0f, 2.0f);
    grow->set_enabled(false);
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    auto* tween = button->AddComponent<UIButtonTween>();
    tween->tweenTarget = target;
    tween->tweenGroup = 1;
    RunFrames(1);
    Send(button, "OnClick");
    EXPECT_TRUE(grow->get_enabled());
    EXPECT_FALSE(move->get_enabled());
}

// A tweener destroyed while the button waits for the others counts as
// finished: no null reference, the target goes once the rest have ended.
TEST_F(UIButtonTest, ADestroyedTweenerCountsAsFinishedForTheDeactivation)
{
    GameObject* target = MakeObject("Panel");
    GameObject* first = MakeObject("First", target);
    GameObject* second = MakeObject("Second", target);
    for (GameObject* child : {first, second})
    {
        auto* grow = child->AddComponent<TweenScale>();
        grow->to = Vector3(2.0f, 2.0f, 2.0f);
        // The duration outlasts the few frames run below, so the remaining tweener is still going
        // when the other is destroyed, and it has ended well within the 0.4 seconds that follow.
        grow->duration = 0.25f;
        grow->set_enabled(false);
    }
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    auto* tween = button->AddComponent<UIButtonTween>();
    tween->tweenTarget = target;
    tween->includeChildren = true;
    tween->disableWhenFinished = ActiveAnimation::kDisableAfterForward;
    RunFrames(1);
    Send(button, "OnClick");
    RunFrames(2);
    // The button still holds this tweener in its list. The target has to stay active after it is
    // gone, because the one on First is still running.
    KemraEngine::Object::DestroyImmediateNow(second->GetComponent<TweenScale>());
    RunFrames(2);
    EXPECT_TRUE(target->get_active());
    RunSeconds(0.4f);
    EXPECT_FALSE(target->get_active());
    // Once the target has been switched off the list is dropped, so the button no longer waits for
    // anything.
    EXPECT_EQ(nullptr, tween->tweens);
}

// The animation button finds the animation in its children; a press plays
// it by the press's state, a selection always forward.
TEST_F(UIButtonTest, TheAnimationButtonPlaysByItsTriggerAndASelectionPlaysForward)
{
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    GameObject* panel = MakeObject("Panel", button);
    auto* animation = panel->AddComponent<KemraEngine::Animation>();
    void* clip = AddLegacyClip(animation, "open", 1.0f);
    // No target is set; the component has to find the animation on the child panel and store it,
    // which is checked below.
    auto* play = button->AddComponent<UIButtonPlayAnimation>();
    play->clipName = covane::StringNew("open");
    play->trigger = ButtonTrigger::OnPress;
    RunFrames(1);
    // The state sent with the press picks the direction: false plays in reverse.
    Send(button, "OnPress", Game::Box(false));
    auto* active = panel->GetComponent<ActiveAnimation>();
    ASSERT_NE(nullptr, active);
    EXPECT_EQ(animation, play->target.Get());
    EXPECT_EQ(UITweener::kReverse, active->lastDirection);
    play->trigger = ButtonTrigger::OnSelect;
    // The same false that reversed the press has no such effect on a selection.
    Send(button, "OnSelect", Game::Box(false));
    EXPECT_EQ(UITweener::kForward, active->lastDirection);
    // Other notifications leave it alone.
    Send(button, "OnPress", Game::Box(false));
    EXPECT_EQ(UITweener::kForward, active->lastDirection);
    // The animation goes before its clip, so the clip is not freed while something still refers to
    // it.
    KemraEngine::Object::DestroyImmediateNow(panel);
    DestroyLegacyClip(clip);
}

TEST_F(UIButtonTest, TabMovesToTheFirstNeighbourOfItsOrderWithOrWithoutShift)
{
    const struct
    {
        bool shift;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases)
    {
        auto* left = MakeWith<UIButtonKeys>("Left");
        auto* keys = MakeWith<UIButtonKeys>("Keys");
        // Left is the only neighbour set, so Tab has to pass over the empty ones in its order and
        // end here, whichever way shift makes it go.
        keys->selectOnLeft = left;
        UICamera::SetSelectedObject(keys->get_gameObject());
        // The shift key is reported as held through the fake input, and it is released at the end
        // of the case so that it does not reach later ones.
        Input().keysDown = c.shift ? std::vector<int32_t>{304} : std::vector<int32_t>{};
        keys->OnKey(9);
        EXPECT_EQ(left->get_gameObject(), UICamera::GetSelectedObject()) << (c.shift ? "shift" : "no shift");
        Input().keysDown.clear();
    }
}

TEST_F(UIButtonTest, ArrowsAndClicksSelectTheirNeighbours)
{
    auto* up = MakeWith<UIButtonKeys>("Up");
    auto* next = MakeWith<UIButtonKeys>("Next");
    auto* keys = MakeWith<UIButtonKeys>("Keys");
    keys->selectOnUp = up;
    keys->selectOnClick = next;
    // Takes effect when the component starts, which is why a frame runs before the selection is
    // read.
    keys->startsSelected = true;
    RunFrames(1);
    EXPECT_EQ(keys->get_gameObject(), UICamera::GetSelectedObject());
    // Down has no neighbour here, so the selection stays where it is and is not cleared.
    keys->OnKey(274);
    EXPECT_EQ(keys->get_gameObject(), UICamera::GetSelectedObject()) << "no neighbour below";
    keys->OnKey(273);
    EXPECT_EQ(up->get_gameObject(), UICamera::GetSelectedObject());
    // Called on the component directly, so it works although the selection has already moved on to
    // Up.
    keys->OnClick();
    EXPECT_EQ(next->get_gameObject(), UICamera::GetSelectedObject());
}

TEST_F(UIButtonTest, TheEffectButtonsExtraClickPlaysAlsoWhileDisabled)
{
    auto* audio = MakeWith<AudioController>("Audio");
    AudioController::Instance = audio;
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    auto* effect = button->AddComponent<UIButtonSoundFX>();
    effect->soundId = 7;
    effect->volume = 0.5f;
    effect->trigger = UIButtonMessage::ExtraClick;
    RunFrames(1);
    // The checks count from here, so they do not depend on what was played during the setup.
    const int32_t before = audio->effectsPlayed;
    // Disabling the component does not stop the extra click, but it does stop the ordinary click
    // tested next, which leaves the count unchanged.
    effect->set_enabled(false);
    Send(button, "OnExtraClick");
    EXPECT_EQ(before + 1, audio->effectsPlayed);
    EXPECT_EQ(7, audio->lastEffect);
    EXPECT_FLOAT_EQ(0.5f, audio->lastVolume);
    // The other triggers keep to the enabled flag.
    effect->trigger = UIButtonMessage::Click;
    Send(button, "OnClick");
    EXPECT_EQ(before + 1, audio->effectsPlayed);
    effect->set_enabled(true);
    Send(button, "OnClick");
    EXPECT_EQ(before + 2, audio->effectsPlayed);
    // Without the controller's instance nothing plays and nothing fails.
    AudioController::Instance = nullptr;
    Send(button, "OnClick");
    EXPECT_EQ(before + 2, audio->effectsPlayed);
}
}
}

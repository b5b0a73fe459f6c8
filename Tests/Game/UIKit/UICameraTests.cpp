/*
 * Plays scripted touches, mouse moves and keys into UICamera frame by frame and compares the
 * notifications two buttons receive with expected lists. A scenario is data: a setup, one step per
 * frame and the lines to expect. One parameterised body builds the world, runs a frame, applies
 * the setup, then alternates between writing Input() and running a frame. The single tests after
 * it cover values after Awake, drag thresholds, axis repeat timing, camera order and fall-through.
 * They rely on the fixture to reset the input and the notification log before each test.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::TouchPhase;
using KemraEngine::Vector2;

// A press handler of a drag component: clicks of its presses are based on
// how far they move.
struct DeltaClicks : KemraEngine::MonoBehaviour
{
    // The DeclareClass entry below repeats this string; change the two together.
    static constexpr const char* kScriptTypeName = "UIKitTestDeltaClicks";
    void OnPress(bool pressed)
    {
        // The mode is set while the press is being sent, so it is in place when the release
        // decides about OnClick.
        if (pressed && UICamera::currentTouch != nullptr)
            UICamera::currentTouch->clickNotification = UICamera::BasedOnDelta;
    }
};
constexpr covane::MethodDef kDeltaMethods[] = {COVANE_METHOD(DeltaClicks, OnPress, covane::kMethodPrivate)};
constexpr covane::ClassDef kDelta = covane::WithMethods(covane::DeclareClass("Game.dll", "", "UIKitTestDeltaClicks",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(DeltaClicks)), kDeltaMethods);
COVANE_REGISTER_CLASS(DeltaClicks, kDelta)

// The world of a scenario: A (300 x 40) on the left, B on the right.
constexpr float kAX = -200.0f;
// 450 units from A, more than the width of 300 that both buttons have, so no point can hit both.
constexpr float kBX = 250.0f;

// What a setup or step can reach. The pointers are null until the test body fills them, and the
// fixture owns the objects, so a World must not outlive its test.
struct World
{
    UICamera* camera = nullptr;
    KemraEngine::GameObject* a = nullptr;
    KemraEngine::GameObject* b = nullptr;
};

// dx moves the point along A; the largest used is 80, which gives x = -120 and is still on the
// button.
Vector2 OnA(float dx = 0.0f)
{
    return UIKitTest::ScreenOf(kAX + dx, 0.0f);
}
Vector2 OnB()
{
    return UIKitTest::ScreenOf(kBX, 0.0f);
}
// 300 units above the row of buttons, yet inside the view, which reaches 384 units up.
Vector2 OnNothing()
{
    return UIKitTest::ScreenOf(0.0f, 300.0f);
}

using Step = std::function<void(World&)>;

// Replaces the whole list, so a finger left out is gone for that frame; one that only rests must
// be given again as Stationary.
Step Fingers(std::vector<KemraEngine::Touch> touches)
{
    return [touches](World&) { Input().touches = touches; };
}
Step Finger(TouchPhase phase, Vector2 at, int32_t finger = 0)
{
    return Fingers({UIKitTest::Touch(finger, phase, at)});
}
// A key in down also counts as held for this frame, since the fixture answers both questions from
// the same list.
Step Keys(std::vector<int32_t> down, std::vector<int32_t> up)
{
    return [down, up](World&) {
        Input().keysDown = down;
        Input().keysUp = up;
    };
}
// down and up are the edges of button 0, not its state: a drag in between passes false for both.
Step Mouse(Vector2 at, bool down, bool up)
{
    return [at, down, up](World&) {
        Input().mouse = KemraEngine::Vector3(at.x, at.y, 0.0f);
        Input().mouseDown = down;
        Input().mouseUp = up;
    };
}
// Needs an AudioHelper in the world, because the fixture starts each test with a null Instance.
Step Halt(bool halted)
{
    return [halted](World&) { AudioHelper::Instance->interrupted = halted; };
}
// The value lasts into later frames, as the test body carries the axes over, so a scenario sets it
// back to 0 itself. The step keeps the pointer, not the text: pass a literal.
Step Axis(const char* name, float value)
{
    return [name, value](World&) { Input().axes[name] = value; };
}
Step Typed(const char* text)
{
    return [text](World&) { Input().typed = text; };
}
Step Nothing()
{
    return [](World&) {};
}
// Puts two changes into one frame. The second runs last and wins where both write the same field.
Step Then(Step first, Step second)
{
    return [first, second](World& world) {
        first(world);
        second(world);
    };
}

// Has to run after the camera's Awake, which leaves the mouse off and touch on.
void MouseOnly(World& world)
{
    world.camera->useMouse = true;
    world.camera->useTouch = false;
}
// Selecting A already sends it OnHover(true) and OnSelect(true), so the expected lists start with
// these two before any line caused by a key.
void KeyboardOnA(World& world)
{
    world.camera->useKeyboard = true;
    UICamera::SetSelectedObject(world.a);
}

struct Scenario
{
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores; hence 76Point8.
    const char* name;
    std::function<void(World&)> setup;
    std::vector<Step> frames;
    // Maps an object's name to its complete list of lines. An empty list demands silence, while an
    // object that is left out is not checked at all.
    std::map<std::string, std::vector<std::string>> expected;
    // Lines across objects in this order, when given.
    std::vector<std::string> order;
};

// gtest builds this table before any fixture is set up, so the screen positions are computed then
// and only the lambdas run during a test.
std::vector<Scenario> Scenarios()
{
    const auto none = [](World&) {};
    // The touch threshold is 30 pixels a frame, not in total: steps of 40 send OnDrag, while three
    // steps of 20 still end in a click. With BasedOnDelta the total counts instead: 70 is within
    // 76.8 and clicks, 80 is not. Of two fingers released on A, only the first sends
    // OnSelect(true), as A is selected by then.
    return {
        {"TapOnA", none, {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Ended, OnA())},
            {{"A", {"OnPress(true)", "OnPress(false)", "OnSelect(true)", "OnClick"}}, {"B", {}}}, {}},
        {"FastMoveFromAReleasedOnBDrops", none,
            {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Moved, OnA(40.0f)), Finger(TouchPhase::Moved, OnA(80.0f)),
                Finger(TouchPhase::Moved, OnB()), Finger(TouchPhase::Ended, OnB())},
            {{"A", {"OnPress(true)", "OnDrag", "OnDrag", "OnDrag", "OnPress(false)"}}, {"B", {"OnDrop(A)"}}}, {}},
        {"SlowDragBelowTheThresholdStillClicks", none,
            {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Moved, OnA(20.0f)), Finger(TouchPhase::Moved, OnA(40.0f)),
                Finger(TouchPhase::Moved, OnA(60.0f)), Finger(TouchPhase::Ended, OnA(60.0f))},
            {{"A", {"OnPress(true)", "OnPress(false)", "OnSelect(true)", "OnClick"}}}, {}},
        {"ATouchBeganOverNothingSendsNothing", none,
            {Finger(TouchPhase::Began, OnNothing()), Finger(TouchPhase::Moved, OnA()), Finger(TouchPhase::Ended, OnA())},
            {{"A", {}}, {"B", {}}}, {}},
        {"ACancelledTouchIsAnEndedOne", none, {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Canceled, OnA())},
            {{"A", {"OnPress(true)", "OnPress(false)", "OnSelect(true)", "OnClick"}}}, {}},
        {"TwoFingersPressAndReleaseOnTheirOwn", none,
            {Fingers({UIKitTest::Touch(0, TouchPhase::Began, OnA()), UIKitTest::Touch(1, TouchPhase::Began, OnA(10.0f))}),
                Fingers({UIKitTest::Touch(0, TouchPhase::Ended, OnA()), UIKitTest::Touch(1, TouchPhase::Stationary, OnA(10.0f))}),
                Finger(TouchPhase::Ended, OnA(10.0f), 1)},
            {{"A", {"OnPress(true)", "OnPress(true)", "OnPress(false)", "OnSelect(true)", "OnClick", "OnPress(false)",
                       "OnClick"}}},
            {}},
        {"NothingWhileTheHaltFlagIsSet", [](World&) { AudioHelper::Instance->interrupted = true; },
            {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Ended, OnA())}, {{"A", {}}}, {}},
        {"BasedOnDeltaWithinTheTouchClickDistanceClicks", [](World& w) { w.a->AddComponent<DeltaClicks>(); },
            {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Moved, OnA(40.0f)), Finger(TouchPhase::Moved, OnA(70.0f)),
                Finger(TouchPhase::Ended, OnA(70.0f))},
            {{"A", {"OnPress(true)", "OnDrag", "OnDrag", "OnPress(false)", "OnSelect(true)", "OnClick"}}}, {}},
        {"BasedOnDeltaBeyond76Point8PixelsOfTouchDoesNotClick", [](World& w) { w.a->AddComponent<DeltaClicks>(); },
            {Finger(TouchPhase::Began, OnA()), Finger(TouchPhase::Moved, OnA(40.0f)), Finger(TouchPhase::Moved, OnA(80.0f)),
                Finger(TouchPhase::Ended, OnA(80.0f))},
            {{"A", {"OnPress(true)", "OnDrag", "OnDrag", "OnPress(false)", "OnSelect(true)"}}}, {}},
        {"BasedOnDeltaBeyond10PixelsOfMouseDoesNotClick",
            [](World& w) {
                MouseOnly(w);
                w.a->AddComponent<DeltaClicks>();
            },
            {Mouse(OnA(), true, false), Mouse(OnA(35.0f), false, false), Mouse(OnA(35.0f), false, true)},
            {{"A", {"OnPress(true)", "OnDrag", "OnPress(false)", "OnSelect(true)", "OnHover(true)"}}}, {}},
        {"MouseHoverFollowsTheFixedStepAndAClickSelects", MouseOnly,
            {Mouse(OnA(), false, false), Mouse(OnA(), false, false), Mouse(OnA(), true, false), Mouse(OnA(), false, true),
                Mouse(OnNothing(), false, false), Mouse(OnNothing(), false, false)},
            {{"A", {"OnHover(true)", "OnPress(true)", "OnPress(false)", "OnHover(true)", "OnSelect(true)", "OnClick",
                       "OnHover(false)"}}},
            {}},
        {"ReturnPressesAndClicksTheSelectionAndEscapeClearsIt", KeyboardOnA,
            {Keys({13}, {}), Keys({}, {13}), Keys({27}, {})},
            {{"A", {"OnHover(true)", "OnSelect(true)", "OnPress(true)", "OnPress(false)", "OnHover(true)", "OnClick",
                       "OnSelect(false)", "OnHover(false)"}}},
            {}},
        {"ArrowsAndTabGoToTheSelection", KeyboardOnA, {Keys({273, 100}, {}), Keys({9}, {})},
            {{"A", {"OnHover(true)", "OnSelect(true)", "OnKey(273)", "OnKey(275)", "OnKey(9)"}}}, {}},
        {"ATooltipShowsAfterItsDelayOfHoverAndHidesWhenTheMouseMoves",
            [](World& w) {
                MouseOnly(w);
                // 0.1 s is 6.4 frames of 1/64 s, so the eight empty frames outlast the delay
                // before the mouse moves 5 pixels and hides the tooltip.
                w.camera->tooltipDelay = 0.1f;
            },
            {Mouse(OnA(), false, false), Mouse(OnA(), false, false), Nothing(), Nothing(), Nothing(), Nothing(), Nothing(),
                Nothing(), Nothing(), Nothing(), Mouse(OnA(5.0f), false, false)},
            {{"A", {"OnHover(true)", "OnTooltip(true)", "OnTooltip(false)"}}}, {}},
        {"TheScrollAxisGoesToTheHoveredObject", MouseOnly,
            {Mouse(OnA(), false, false), Mouse(OnA(), false, false), Axis("Mouse ScrollWheel", 0.5f),
                Axis("Mouse ScrollWheel", 0.0f)},
            {{"A", {"OnHover(true)", "OnScroll(0.500000)"}}}, {}},
        {"TypedTextGoesToTheSelection", KeyboardOnA, {Typed("hi"), Keys({127}, {})},
            {{"A", {"OnHover(true)", "OnSelect(true)", "OnInput(hi)", "OnInput(\\b)"}}}, {}},
        {"AReleaseNeverSeenWhileHaltedIsReleasedBeforeTheNextPress", none,
            {Finger(TouchPhase::Began, OnA()), Then(Halt(true), Finger(TouchPhase::Ended, OnA())),
                Then(Halt(false), Finger(TouchPhase::Began, OnB())), Finger(TouchPhase::Ended, OnB())},
            {{"A", {"OnPress(true)", "OnPress(false)"}}, {"B", {"OnPress(true)", "OnPress(false)", "OnSelect(true)", "OnClick"}}},
            {"A.OnPress(true)", "A.OnPress(false)", "B.OnPress(true)"}},
    };
}

// Found by gtest through argument-dependent lookup; without it a failure would print the parameter
// as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

// UIKitTest already brings testing::Test, so only the parameter interface is added; TestWithParam
// would bring a second Test base.
class UICameraScenarioTest : public UIKitTest, public testing::WithParamInterface<Scenario>
{
};

// One line per notification lets gtest show a line-by-line difference when two lists do not match.
// An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
}

TEST_P(UICameraScenarioTest, SendsTheNotificationsInOrder)
{
    const Scenario& scenario = GetParam();
    World world;
    // Comes before the setup, since setups and Halt steps write through AudioHelper::Instance.
    MakeObject("Services")->AddComponent<AudioHelper>();
    world.camera = MakeEventCamera();
    world.a = MakeButton("A", kAX, 0.0f, 300.0f, 40.0f);
    world.b = MakeButton("B", kBX, 0.0f, 300.0f, 40.0f);
    RunFrames(1);
    scenario.setup(world);
    for (const Step& frame : scenario.frames)
    {
        const KemraEngine::Vector3 mouse = Input().mouse;
        // Clears what lasts one frame (keys, touches, button edges, text) and keeps mouse
        // position, axes and generation, so a hover goes on through Nothing(). The values are
        // positional and must follow the field order of ScriptedInput.
        Input() = ScriptedInput{{}, {}, {}, false, false, mouse, Input().axes, "", Input().generation};
        frame(world);
        RunFrames(1);
    }
    for (const auto& [name, lines] : scenario.expected)
        EXPECT_EQ(Joined(lines), Joined(NotificationsOf(name))) << name << "\nall:\n" << Joined(Notifications());
    if (!scenario.order.empty())
    {
        // Picks the wanted lines out of the whole log in the order they arrived, stopping at the
        // wanted number. Had B been pressed before A was released, the picked list would differ.
        // The wanted lines must be distinct, or one notification would be picked twice.
        std::vector<std::string> picked;
        for (const std::string& line : Notifications())
            for (const std::string& wanted : scenario.order)
                if (line == wanted && picked.size() < scenario.order.size())
                    picked.push_back(line);
        EXPECT_EQ(Joined(scenario.order), Joined(picked)) << Joined(Notifications());
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, UICameraScenarioTest, testing::ValuesIn(Scenarios()),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

namespace
{
// TEST_F takes the suite name from the fixture class, so this empty subclass keeps these tests
// apart from those of other fixtures.
class UICameraTest : public UIKitTest
{
};
}

// No frame runs before the checks: the values must be there as soon as AddComponent returns.
TEST_F(UICameraTest, AwakeTakesThePlatformsInputsAndTheCamerasCullingMask)
{
    UICamera* camera = MakeEventCamera();
    EXPECT_FALSE(camera->useMouse);
    EXPECT_TRUE(camera->useTouch);
    EXPECT_FALSE(camera->useKeyboard);
    EXPECT_FALSE(camera->useController);
    EXPECT_FALSE(camera->isEditor);
    EXPECT_EQ(camera->GetCachedCamera()->get_cullingMask(), camera->eventReceiverMask.mask);
    EXPECT_EQ(camera, UICamera::GetEventHandler());
    EXPECT_EQ(camera->GetCachedCamera(), UICamera::GetMainCamera());
    EXPECT_EQ(8.0f, camera->padDragThreshold);
    EXPECT_EQ(15.0f, camera->earlyDragThreshold);
    EXPECT_EQ(30.0f, camera->touchDragThreshold);
}

// One camera serves every row, so the threshold must follow the generation and divisor at the time
// of the call rather than values kept from Awake.
TEST_F(UICameraTest, TheDragThresholdGoesByGenerationOverTheResolutionDivisor)
{
    UICamera* camera = MakeEventCamera();
    const struct
    {
        const char* model;
        int32_t generation;
        float threshold;
    } rows[] = {{"iPad2,1", 10, 8.0f}, {"iPhone2,1", 3, 15.0f}, {"iPhone4,1", 11, 30.0f}};
    for (const auto& row : rows)
    {
        Input().generation = KemraGetDeviceGenerationOf(row.model);
        EXPECT_EQ(row.generation, Input().generation) << row.model;
        ResolutionFitter::resolutionDivisor = 1.0f;
        EXPECT_EQ(row.threshold, camera->DragThreshold()) << row.model;
        ResolutionFitter::resolutionDivisor = 2.0f;
        EXPECT_EQ(row.threshold / 2.0f, camera->DragThreshold()) << row.model;
    }
    // The generations do not split into plain ranges: 7 and 12 give 8 pixels, but 8, 9 and 13
    // between and after them give 30, as do 0 and 10001.
    const struct
    {
        int32_t generation;
        float threshold;
    } generations[] = {{1, 15.0f}, {6, 15.0f}, {7, 8.0f}, {12, 8.0f}, {15, 8.0f}, {16, 8.0f}, {0, 30.0f}, {8, 30.0f},
        {9, 30.0f}, {13, 30.0f}, {17, 30.0f}, {10001, 30.0f}};
    // The loop above leaves the divisor at 2, which would halve every threshold expected below.
    ResolutionFitter::resolutionDivisor = 1.0f;
    for (const auto& row : generations)
    {
        Input().generation = row.generation;
        EXPECT_EQ(row.threshold, camera->DragThreshold()) << row.generation;
    }
}

TEST_F(UICameraTest, TheThresholdOfAPadStartsADragAboveEightPixelsAFrame)
{
    UICamera* camera = MakeEventCamera();
    (void)camera;
    MakeButton("A", kAX, 0.0f, 300.0f, 40.0f);
    Input().generation = KemraGetDeviceGenerationOf("iPad2,1");
    RunFrames(1);
    const Vector2 path[] = {OnA(), OnA(7.0f), OnA(16.0f), OnA(17.0f)};
    const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Moved, TouchPhase::Moved};
    for (int i = 0; i < 4; ++i)
    {
        Input().touches = {Touch(0, phases[i], path[i])};
        RunFrames(1);
    }
    // 7 px: none; 9 px: starts; 1 px afterwards: drags on.
    EXPECT_EQ("OnPress(true)\nOnDrag\nOnDrag\n", Joined(NotificationsOf("A")));
}

TEST_F(UICameraTest, AHeldControllerAxisStepsOncePerQuarterSecondOfRealTime)
{
    UICamera* camera = MakeEventCamera();
    KemraEngine::GameObject* a = MakeButton("A", kAX, 0.0f);
    RunFrames(1);
    camera->useController = true;
    UICamera::SetSelectedObject(a);
    // Drops the lines sent by the selection itself, so that only axis steps are counted.
    Notifications().clear();
    Input().axes["Vertical"] = 1.0f;
    std::vector<int> frames;
    // The input is not reset in this loop, so the axis stays at 1. A step comes every 17 frames,
    // at 1, 18 and 35; the next would be at 52, past the end.
    for (int frame = 1; frame <= 40; ++frame)
    {
        const size_t before = NotificationsOf("A").size();
        RunFrames(1);
        const std::vector<std::string> lines = NotificationsOf("A");
        if (lines.size() > before)
        {
            EXPECT_EQ("OnKey(273)", lines.back()) << frame;
            frames.push_back(frame);
        }
    }
    // 0.25 s is 16 frames of 1/64 s: the next step is strictly after it.
    EXPECT_EQ((std::vector<int>{1, 18, 35}), frames);
}

TEST_F(UICameraTest, TheCameraListIsSortedByDepthAtRegistrationAndTheHitTestTakesTheFirstThatHits)
{
    UICamera* low = MakeEventCamera("Low");
    UICamera* high = MakeEventCamera("High");
    (void)low;
    // Both see the same world; the list puts the deeper camera first only
    // when it registers: equal depths keep their order.
    EXPECT_EQ(low, UICamera::GetEventHandler());
    // With High switched off, the hits below can only come through Low.
    high->get_gameObject()->set_active(false);
    EXPECT_EQ(low, UICamera::GetEventHandler());
    KemraEngine::GameObject* a = MakeButton("A", kAX, 0.0f);
    KemraEngine::RaycastHit hit{};
    const Vector2 at = OnA();
    ASSERT_TRUE(UICamera::Raycast(KemraEngine::Vector3(at.x, at.y, 0.0f), &hit));
    EXPECT_TRUE(KemraEngine::Object::op_Equality(hit.get_collider()->get_gameObject(), a));
    EXPECT_EQ(low->GetCachedCamera(), UICamera::currentCamera);
    // Outside every viewport nothing is hit; outside the receiver mask neither.
    EXPECT_FALSE(UICamera::Raycast(KemraEngine::Vector3(-5.0f, at.y, 0.0f), &hit));
    low->eventReceiverMask.mask = 0;
    EXPECT_FALSE(UICamera::Raycast(KemraEngine::Vector3(at.x, at.y, 0.0f), &hit));
    // Low is found although its receiver mask is still 0, so this lookup does not go by that mask.
    EXPECT_EQ(low, UICamera::FindCameraForLayer(3));
}

// Without a fallThrough object the same touch sends nothing, as the scenario of a touch begun over
// nothing shows; with one, that object gets the full click sequence.
TEST_F(UICameraTest, FallThroughTakesPressesThatHitNothing)
{
    MakeEventCamera();
    KemraEngine::GameObject* a = MakeButton("A", kAX, 0.0f);
    RunFrames(1);
    UICamera::fallThrough = a;
    Input().touches = {Touch(0, TouchPhase::Began, OnNothing())};
    RunFrames(1);
    Input().touches = {Touch(0, TouchPhase::Ended, OnNothing())};
    RunFrames(1);
    EXPECT_EQ("OnPress(true)\nOnPress(false)\nOnSelect(true)\nOnClick\n", Joined(NotificationsOf("A")));
}
}

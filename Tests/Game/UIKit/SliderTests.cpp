/*
 * Checks the slider from the value it is given to what that value drives: the change message, the
 * foreground, the thumb, a state label, a colour tint and the stored sound volume. A test
 * describes a slider in Options, MakeSlider builds it without starting it, and the first RunFrames
 * runs its Start, which already sends one message. Messages arrive at a small script component
 * that appends them to a file-wide list, where the tests count and compare them. That list, the
 * expected sender and the static current slider, touch and camera are shared state, so the fixture
 * and the tests reset what they use. Tests that build several sliders destroy each one before the
 * next.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIFilledSprite.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UISlider.h"
#include "Game/UIKit/UISliderColors.h"
#include "Game/UIKit/UISoundVolume.h"
#include "Game/UIKit/UiTools.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::GameObject;
using KemraEngine::TouchPhase;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// One entry for each message that arrives, with the state of UISlider::current at that moment,
// which is gone once the send returns.
struct Received
{
    float value;
    bool senderWasCurrent;
};
std::vector<Received> s_Received;
// The slider built last. It is at file scope because the receiver is a script component and has no
// way to reach the fixture.
UISlider* s_Sender = nullptr;

// The receiver of a slider's change message.
struct SliderReceiver : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestSliderReceiver";
    // The null test matters: with no sender set and no current slider, two null pointers would
    // compare equal and pass for a match.
    void OnSliderValue(float value) { s_Received.push_back({value, UISlider::current == s_Sender && s_Sender != nullptr}); }
};
// Makes the handler known to the script runtime by name, which is how a sent message finds it,
// even though it is declared private.
constexpr covane::MethodDef kReceiverMethods[] = {COVANE_METHOD(SliderReceiver, OnSliderValue, covane::kMethodPrivate)};
constexpr covane::ClassDef kReceiver = covane::WithMethods(covane::DeclareClass("Game.dll", "", "UIKitTestSliderReceiver",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(SliderReceiver)), kReceiverMethods);
COVANE_REGISTER_CLASS(SliderReceiver, kReceiver)

// The device's language, which the localisation asks for on creation.
char* EnglishLanguage()
{
    // Each call gives a new heap copy, which its caller can free. A string literal could not be
    // freed.
    return strdup("en-US");
}
char* UnitedStates()
{
    return strdup("US");
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;
constexpr int32_t kKeyRight = 275;
constexpr int32_t kKeyLeft = 276;

// Compares all three axes, so a test also notices when an axis that should have been left alone
// has moved.
void ExpectVector(Vector3 expected, Vector3 actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// The member pointers describe the slider built last. Once its object is destroyed they point at
// dead objects until they are cleared or MakeSlider runs again.
class SliderTest : public UIKitTest
{
protected:
    // With the defaults a value maps to easy numbers: the box and the foreground are both 200
    // wide, so 0.5 is 100 units along a horizontal slider.
    struct Options
    {
        int32_t direction = UISlider::Horizontal;
        // The box collider's size and centre; no box when the size is absent.
        bool box = true;
        // Around a centre of 0 this box runs from -100 to 100 in x, so a touch at -50 lies (-50 +
        // 100) / 200 = 0.25 along it.
        Vector3 boxSize{200.0f, 20.0f, 0.0f};
        Vector3 boxCentre{0.0f, 0.0f, 0.0f};
        // The foreground: none, a scaled quad widget, or a filled sprite.
        enum Foreground
        {
            kNone,
            kScaled,
            kFilled
        } foreground = kScaled;
        Vector3 foregroundScale{200.0f, 20.0f, 1.0f};
        // Like the invert flag, used only for a filled foreground.
        int32_t fillDirection = UIFilledSprite::Horizontal;
        bool invert = false;
        bool thumb = false;
        bool thumbCollider = false;
        // Counts the positions including both ends: 5 gives 0, 0.25, 0.5, 0.75 and 1. With 0 or 1
        // the value isn't stepped.
        int32_t stepCount = 0;
        // Seconds that the foreground takes to reach a new value. At 0 the foreground isn't moved
        // at all and only the thumb follows.
        float fillDuration = 0.0f;
        bool receiver = true;
    };

    void SetUp() override
    {
        UIKitTest::SetUp();
        // The list outlives a single fixture, so entries of an earlier test would otherwise be
        // counted here.
        s_Received.clear();
        s_Sender = nullptr;
    }
    void TearDown() override
    {
        s_Sender = nullptr;
        UISlider::current = nullptr;
        // The localisation is a static instance on its own object, made by the label test. It is
        // destroyed while the fixture is still up, and the pointer is cleared afterwards in either
        // case, so that the next test doesn't find a dead instance.
        if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
            KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
        Localization::s_Instance = nullptr;
        UIKitTest::TearDown();
    }

    // A slider set up as `o` says, awoken but not started.
    UISlider* MakeSlider(const Options& o)
    {
        if (m_Root == nullptr)
            m_Root = MakeObject("UI Root");
        GameObject* object = MakeObject("Slider", m_Root);
        // Cleared because the code below tells by these pointers whether this slider has a
        // foreground or a thumb. A leftover from an earlier slider would be wired into the new
        // one.
        m_Foreground = nullptr;
        m_Thumb = nullptr;
        m_Widget = nullptr;
        if (o.box)
        {
            auto* box = object->AddComponent<KemraEngine::BoxCollider>();
            box->set_isTrigger(true);
            box->set_size(o.boxSize);
            box->set_center(o.boxCentre);
        }
        if (o.foreground != Options::kNone)
        {
            GameObject* fg = MakeObject("Foreground", object);
            // The two branches have different types, so both are cast to the common base that the
            // conditional operator needs.
            UIWidget* widget = o.foreground == Options::kScaled ? static_cast<UIWidget*>(fg->AddComponent<QuadWidget>())
                                                                 : static_cast<UIWidget*>(fg->AddComponent<UIFilledSprite>());
            widget->set_material(Material());
            if (o.foreground == Options::kFilled)
            {
                auto* filled = static_cast<UIFilledSprite*>(widget);
                filled->SetFillDirection(o.fillDirection);
                filled->SetInvert(o.invert);
            }
            TransformOf(fg)->set_localScale(o.foregroundScale);
            m_Foreground = fg;
            m_Widget = widget;
        }
        if (o.thumb)
        {
            m_Thumb = MakeObject("Thumb", object);
            // Three different coordinates, so that a test can tell which axis moved: a horizontal
            // slider must keep 3 and -1, a vertical one 7 and -1.
            TransformOf(m_Thumb)->set_localPosition(Vector3(7.0f, 3.0f, -1.0f));
            if (o.thumbCollider)
                m_Thumb->AddComponent<KemraEngine::BoxCollider>()->set_size(Vector3(20.0f, 20.0f, 0.0f));
        }
        // The settings are scene data: in place before the slider starts.
        auto* slider = object->AddComponent<UISlider>();
        slider->direction = o.direction;
        slider->stepCount = o.stepCount;
        slider->fillDuration = o.fillDuration;
        if (m_Foreground != nullptr)
            slider->foreground = TransformOf(m_Foreground);
        if (m_Thumb != nullptr)
            slider->thumb = TransformOf(m_Thumb);
        if (o.receiver)
        {
            // The receiver sits on an object of its own, apart from the slider. Each call makes a
            // new one, and only the newest is the target of the new slider.
            m_Receiver = MakeWith<SliderReceiver>("Receiver");
            slider->messageTarget = m_Receiver->get_gameObject();
        }
        s_Sender = slider;
        return slider;
    }
    // For tests that count their own messages: the first frame runs Start, and the message it
    // sends is thrown away.
    UISlider* StartedSlider(const Options& o)
    {
        UISlider* slider = MakeSlider(o);
        RunFrames(1);
        s_Received.clear();
        return slider;
    }

    // The event camera's current touch at world (x, y), as during a notification.
    UICamera::TouchState* TouchAt(float x, float y)
    {
        // Built once for each test and then reused, including a camera that the test itself has
        // stored in m_Camera.
        if (m_Camera == nullptr)
            m_Camera = MakeEventCamera();
        UICamera::currentCamera = m_Camera->GetCachedCamera();
        UICamera::currentTouch = UICamera::TouchState::New();
        const Vector2 at = ScreenOf(x, y);
        UICamera::currentTouch->pos = Vector3(at.x, at.y, 0.0f);
        // Starts as Always, so that a drag which switches it to None can be told from one that did
        // nothing. The touch stays current after the call, and tests clear it when they are done.
        UICamera::currentTouch->clickNotification = UICamera::Always;
        return UICamera::currentTouch;
    }

    static void Send(GameObject* to, const char* name, covane::Object* argument)
    {
        // Calls the handler by its name, as the event camera's notifications do. With
        // ReceiverOptional an object without such a handler is no error.
        to->SendMessage(covane::StringNew(name), argument, KemraEngine::SendMessageOptions::ReceiverOptional);
    }

    GameObject* m_Foreground = nullptr;
    GameObject* m_Thumb = nullptr;
    UIWidget* m_Widget = nullptr;
    SliderReceiver* m_Receiver = nullptr;
    UICamera* m_Camera = nullptr;
};

TEST_F(SliderTest, ApplyClampsDropsTinyValuesAndStepsHalvesToEven)
{
    const struct
    {
        int32_t steps;
        float input;
        float inputValue;
        // The stepped value is round(input * (steps - 1)) / (steps - 1), with halves going to the
        // even number. For 5 steps, 0.375 * 4 = 1.5 goes to 2 and gives 0.5, while 0.625 * 4 = 2.5
        // also goes to 2 and gives 0.5. The input value keeps the clamped number before stepping,
        // and 0.0005 is small enough to become 0.
        float steppedValue;
    } cases[] = {
        {5, 0.375f, 0.375f, 0.5f},
        {5, 0.625f, 0.625f, 0.5f},
        {5, 0.874f, 0.874f, 0.75f},
        {3, 0.3f, 0.3f, 0.5f},
        {0, 0.0005f, 0.0f, 0.0f},
        {1, 0.4f, 0.4f, 0.4f},
        {0, 1.5f, 1.0f, 1.0f},
        {0, -0.25f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        Options o;
        o.stepCount = c.steps;
        UISlider* slider = StartedSlider(o);
        // Forced, because the input 1.5 is clamped to 1, the value that the slider already has.
        // Unforced, that case would send no message.
        slider->Apply(c.input, true);
        EXPECT_FLOAT_EQ(c.inputValue, slider->inputValue) << c.steps << " " << c.input;
        EXPECT_FLOAT_EQ(c.steppedValue, slider->GetValue()) << c.steps << " " << c.input;
        ASSERT_EQ(1u, s_Received.size()) << c.steps << " " << c.input;
        EXPECT_FLOAT_EQ(c.steppedValue, s_Received[0].value) << c.steps << " " << c.input;
        // The object goes before the next case builds its own, and the pointer to its child is
        // cleared with it.
        KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
        m_Foreground = nullptr;
    }
}

TEST_F(SliderTest, ANonFiniteValueIsIgnoredWithAWarning)
{
    for (float bad : {kNaN, kInfinity, -kInfinity})
    {
        UISlider* slider = StartedSlider(Options());
        // Gives the slider a value other than its starting 1, so that both a reset and a clamp to
        // 0 or 1 would show.
        slider->SetValue(0.25f);
        s_Received.clear();
        LogCapture log;
        // Even the forced call, which otherwise sends without a change, must send nothing and
        // leave both values as they were.
        slider->Apply(bad, true);
        EXPECT_FLOAT_EQ(0.25f, slider->inputValue) << bad;
        EXPECT_FLOAT_EQ(0.25f, slider->GetValue()) << bad;
        EXPECT_TRUE(s_Received.empty()) << bad;
        EXPECT_TRUE(log.Contains("ignored a value that is not a number")) << bad;
        KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
        m_Foreground = nullptr;
    }
}

TEST_F(SliderTest, OnlyAChangeSendsUnlessForcedAndTheSenderIsCurrentOnlyDuringTheSend)
{
    // Not StartedSlider, which would discard the very message that is checked next.
    UISlider* slider = MakeSlider(Options());
    RunFrames(1);
    // Start sends the value it starts with.
    ASSERT_EQ(1u, s_Received.size());
    EXPECT_FLOAT_EQ(1.0f, s_Received[0].value);

    s_Received.clear();
    slider->SetValue(0.5f);
    // Repeats the value just set without forcing it, so the count stays at one.
    slider->Apply(0.5f, false);
    ASSERT_EQ(1u, s_Received.size());
    EXPECT_FLOAT_EQ(0.5f, s_Received[0].value);
    EXPECT_TRUE(s_Received[0].senderWasCurrent);
    EXPECT_EQ(nullptr, UISlider::current);

    // Sends the unchanged value again, as a forced Apply would.
    slider->Refresh();
    ASSERT_EQ(2u, s_Received.size());
    EXPECT_FLOAT_EQ(0.5f, s_Received[1].value);

    // No name, or no target: nothing is sent.
    slider->messageName = covane::StringNew("");
    slider->SetValue(0.75f);
    // The name is put back so that the missing target alone stops the second send.
    slider->messageName = covane::StringNew(UISlider::kDefaultMessageName);
    slider->messageTarget = nullptr;
    slider->SetValue(0.25f);
    EXPECT_EQ(2u, s_Received.size());
    // Without a receiver the value is still taken over. Only the message is left out.
    EXPECT_FLOAT_EQ(0.25f, slider->GetValue());
}

TEST_F(SliderTest, InitTakesTheFullSizeFromTheForegroundOrTheBox)
{
    const struct
    {
        const char* name;
        Options::Foreground foreground;
        bool box;
        Vector2 preset;
        // A size that is already set wins, then the foreground's scale, then the box. The
        // foreground is 150 x 10 and the box 200 x 20, so the result shows which source was used.
        // With none of them the size stays 0 and a warning is logged.
        Vector2 fullSize;
        bool warns;
    } cases[] = {
        {"foreground scale", Options::kScaled, true, {0.0f, 0.0f}, {150.0f, 10.0f}, false},
        {"box size", Options::kNone, true, {0.0f, 0.0f}, {200.0f, 20.0f}, false},
        {"set in the scene", Options::kScaled, true, {50.0f, 5.0f}, {50.0f, 5.0f}, false},
        {"neither", Options::kNone, false, {0.0f, 0.0f}, {0.0f, 0.0f}, true},
    };
    for (const auto& c : cases)
    {
        Options o;
        o.foreground = c.foreground;
        o.box = c.box;
        o.foregroundScale = Vector3(150.0f, 10.0f, 1.0f);
        UISlider* slider = MakeSlider(o);
        // Has to be set before the first frame, because the slider settles its size during the
        // start that RunFrames brings.
        slider->fullSize = c.preset;
        LogCapture log;
        RunFrames(1);
        EXPECT_TRUE(slider->initDone) << c.name;
        EXPECT_FLOAT_EQ(c.fullSize.x, slider->fullSize.x) << c.name;
        EXPECT_FLOAT_EQ(c.fullSize.y, slider->fullSize.y) << c.name;
        EXPECT_EQ(c.warns, log.Contains("found neither a foreground nor a box collider")) << c.name;
        KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
        m_Foreground = nullptr;
    }
}

TEST_F(SliderTest, ArrowKeysOfTheSlidersAxisStep)
{
    const struct
    {
        int32_t direction;
        int32_t steps;
        int32_t key;
        float from;
        // Without steps a key moves the value by 0.125, so 0.5 becomes 0.625 or 0.375. With steps
        // it moves by one interval, 1 / (steps - 1): 0.5 for 3 steps and 0.25 for 5. Keys of the
        // other axis and unrelated key codes leave the value alone.
        float to;
    } cases[] = {
        {UISlider::Horizontal, 0, kKeyRight, 0.5f, 0.625f},
        {UISlider::Horizontal, 0, kKeyLeft, 0.5f, 0.375f},
        {UISlider::Horizontal, 3, kKeyRight, 0.0f, 0.5f},
        {UISlider::Horizontal, 3, kKeyLeft, 1.0f, 0.5f},
        {UISlider::Horizontal, 0, kKeyUp, 0.5f, 0.5f},
        {UISlider::Horizontal, 0, kKeyDown, 0.5f, 0.5f},
        {UISlider::Vertical, 0, kKeyUp, 0.5f, 0.625f},
        {UISlider::Vertical, 0, kKeyDown, 0.5f, 0.375f},
        {UISlider::Vertical, 0, kKeyRight, 0.5f, 0.5f},
        {UISlider::Vertical, 5, kKeyUp, 0.25f, 0.5f},
        {UISlider::Horizontal, 0, 9, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        Options o;
        o.direction = c.direction;
        o.stepCount = c.steps;
        UISlider* slider = StartedSlider(o);
        slider->SetValue(c.from);
        Send(slider->get_gameObject(), "OnKey", Game::Box(c.key));
        EXPECT_FLOAT_EQ(c.to, slider->GetValue()) << c.direction << " " << c.steps << " " << c.key;
        KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
        m_Foreground = nullptr;
    }
}

TEST_F(SliderTest, ADurationOf0MovesOnlyTheThumb)
{
    Options o;
    o.thumb = true;
    UISlider* slider = StartedSlider(o);
    // Half of the 200 units puts the thumb at x = 100, while its y and z stay as they were. The
    // foreground keeps its full width of 200.
    slider->SetValue(0.5f);
    RunFrames(3);
    EXPECT_EQ(0.0f, slider->timeLeft);
    ExpectVector(Vector3(100.0f, 3.0f, -1.0f), TransformOf(m_Thumb)->get_localPosition(), "thumb");
    ExpectVector(Vector3(200.0f, 20.0f, 1.0f), TransformOf(m_Foreground)->get_localScale(), "foreground");
}

TEST_F(SliderTest, TheForegroundClosesInOnFrameTimeAndTheFinishRepeatsUntilTheNextChange)
{
    Options o;
    o.fillDuration = 0.3f;
    UISlider* slider = StartedSlider(o);
    // Lets the animation that Start began run out: 20 frames of 1/64 s are 0.3125 s, just over the
    // 0.3 s duration.
    RunFrames(20);
    slider->SetValue(0.5f);
    // One frame covers 1/64 of the way from 200 to 100, which gives 200 - 100 / 64 = 198.4375.
    RunFrames(1);
    // One frame of 1/64 s: the factor is the elapsed time.
    EXPECT_NEAR(200.0f + (100.0f - 200.0f) / 64.0f, TransformOf(m_Foreground)->get_localScale().x, 1e-3f);

    // Frozen game time holds the animation.
    m_Time->SetTimeScale(0.0f);
    // Three frames pass without game time, so only the single frame from before is taken off the
    // time left.
    RunFrames(3);
    EXPECT_FLOAT_EQ(0.3f - 1.0f / 64.0f, slider->timeLeft);
    m_Time->SetTimeScale(1.0f);

    // With the first frame this makes 20, or 0.3125 s, so the time left drops below zero and the
    // foreground is set to its final size. That final scale has a z of 0, unlike the 1 it was
    // built with.
    RunFrames(19);
    EXPECT_LT(slider->timeLeft, 0.0f);
    ExpectVector(Vector3(100.0f, 20.0f, 0.0f), TransformOf(m_Foreground)->get_localScale(), "finished");
    // Spoils the finished scale on purpose. The next frame restores it, so anything else that sets
    // the foreground's scale is overwritten until the value changes.
    TransformOf(m_Foreground)->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
    RunFrames(1);
    ExpectVector(Vector3(100.0f, 20.0f, 0.0f), TransformOf(m_Foreground)->get_localScale(), "finished again");
}

TEST_F(SliderTest, ADurationOfWholeFramesEndsOnTheValue)
{
    // 0.25 s is 16 frames of 1/64 s: the countdown lands on exactly 0.
    Options o;
    // Both 0.25 and 1/64 are exact in binary, so no rounding pushes the countdown past 0. The
    // slider has to treat exactly 0 as finished as well, or the last step would be missed.
    o.fillDuration = 0.25f;
    o.thumb = true;
    UISlider* slider = StartedSlider(o);
    RunFrames(20);
    slider->SetValue(0.25f);
    RunFrames(16);
    // Below zero although the countdown itself reached exactly 0: the finish leaves a negative
    // time as its mark.
    EXPECT_LT(slider->timeLeft, 0.0f);
    ExpectVector(Vector3(50.0f, 20.0f, 0.0f), TransformOf(m_Foreground)->get_localScale(), "finished");
    EXPECT_FLOAT_EQ(50.0f, TransformOf(m_Thumb)->get_localPosition().x);
}

TEST_F(SliderTest, TheThumbGoesToTheEndOfTheFill)
{
    const struct
    {
        const char* name;
        int32_t direction;
        Options::Foreground foreground;
        int32_t fillDirection;
        bool invert;
        // At a value of 0.25 the fill ends at 0.25 * 200 = 50 or, on the vertical axis, 0.25 * 20
        // = 5. An inverted fill starts from the far end, which gives 200 - 50 = 150 and 20 - 5 =
        // 15. A radial fill has no end on a line, so the thumb stays where it was.
        Vector3 thumb;
    } cases[] = {
        {"scaled horizontal", UISlider::Horizontal, Options::kScaled, 0, false, {50.0f, 3.0f, -1.0f}},
        {"scaled vertical", UISlider::Vertical, Options::kScaled, 0, false, {7.0f, 5.0f, -1.0f}},
        {"filled horizontal", UISlider::Horizontal, Options::kFilled, UIFilledSprite::Horizontal, false, {50.0f, 3.0f, -1.0f}},
        {"filled inverted", UISlider::Horizontal, Options::kFilled, UIFilledSprite::Horizontal, true, {150.0f, 3.0f, -1.0f}},
        {"filled vertical", UISlider::Vertical, Options::kFilled, UIFilledSprite::Vertical, false, {7.0f, 5.0f, -1.0f}},
        {"filled vertical inverted", UISlider::Vertical, Options::kFilled, UIFilledSprite::Vertical, true,
            {7.0f, 15.0f, -1.0f}},
        {"radial", UISlider::Horizontal, Options::kFilled, UIFilledSprite::Radial360, false, {7.0f, 3.0f, -1.0f}},
    };
    for (const auto& c : cases)
    {
        // Covers both ways of placing the thumb: at once with no duration, and by the animation.
        for (float duration : {0.0f, 0.1f})
        {
            Options o;
            o.direction = c.direction;
            o.foreground = c.foreground;
            o.fillDirection = c.fillDirection;
            o.invert = c.invert;
            o.thumb = true;
            o.fillDuration = duration;
            UISlider* slider = MakeSlider(o);
            slider->SetValue(0.25f);
            RunFrames(1);
            // Puts the thumb back after the start has moved it, so that the final position must
            // come from the calls below.
            TransformOf(m_Thumb)->set_localPosition(Vector3(7.0f, 3.0f, -1.0f));
            slider->SetValue(0.25f);
            // Setting 0.25 again is no change, so it takes the forced update to place the thumb.
            // The 10 frames that follow are about 0.156 s, enough for the 0.1 s duration.
            slider->Refresh();
            RunFrames(10);
            ExpectVector(c.thumb, TransformOf(m_Thumb)->get_localPosition(), std::string(c.name) + " " + std::to_string(duration));
            KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
            m_Foreground = nullptr;
            m_Thumb = nullptr;
        }
    }
}

TEST_F(SliderTest, ADragMeasuresTheTouchFromTheBoxsMinimumCornerAndEndsTheClick)
{
    const struct
    {
        const char* name;
        int32_t direction;
        Vector3 size;
        Vector3 centre;
        Vector2 touch;
        // The value is (touch - minimum corner) / size along the axis. The off-centre box starts
        // at 50 - 100 = -50, so a touch at 0 gives 50 / 200 = 0.25. A touch at 300 gives (300 +
        // 100) / 200 = 2, which is clamped to 1.
        float value;
    } cases[] = {
        {"horizontal", UISlider::Horizontal, {200.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {-50.0f, 0.0f}, 0.25f},
        {"vertical", UISlider::Vertical, {20.0f, 200.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 50.0f}, 0.75f},
        {"off-centre box", UISlider::Horizontal, {200.0f, 20.0f, 0.0f}, {50.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, 0.25f},
        {"beyond the end", UISlider::Horizontal, {200.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {300.0f, 0.0f}, 1.0f},
    };
    for (const auto& c : cases)
    {
        Options o;
        o.direction = c.direction;
        o.boxSize = c.size;
        o.boxCentre = c.centre;
        UISlider* slider = StartedSlider(o);
        // A starting value that no case expects, so a press that did nothing would fail.
        slider->SetValue(0.5f);
        UICamera::TouchState* touch = TouchAt(c.touch.x, c.touch.y);
        Send(slider->get_gameObject(), "OnPress", Game::Box(true));
        EXPECT_FLOAT_EQ(c.value, slider->GetValue()) << c.name;
        // Taking the notification away keeps the release from also counting as a click.
        EXPECT_EQ(UICamera::None, touch->clickNotification) << c.name;
        // The current touch is static and would otherwise carry over into the next case.
        UICamera::currentTouch = nullptr;
        KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
        m_Foreground = nullptr;
    }
}

TEST_F(SliderTest, ADragOnABoxWithoutExtentAlongTheAxisChangesNothing)
{
    for (int32_t direction : {UISlider::Horizontal, UISlider::Vertical})
    {
        Options o;
        o.direction = direction;
        // The size along the slider's axis is 0, so the touch position can't be divided by it. The
        // other axis keeps a size, which must not be used in its place.
        o.boxSize = direction == UISlider::Horizontal ? Vector3(0.0f, 20.0f, 0.0f) : Vector3(200.0f, 0.0f, 0.0f);
        o.foreground = Options::kNone;
        UISlider* slider = StartedSlider(o);
        UICamera::TouchState* touch = TouchAt(10.0f, 10.0f);
        Send(slider->get_gameObject(), "OnDrag", Game::Box(Vector2(5.0f, 5.0f)));
        // Called directly as well, so the result doesn't depend on whether the message got through
        // to the slider.
        slider->DragToTouch();
        EXPECT_FLOAT_EQ(1.0f, slider->GetValue()) << direction;
        EXPECT_FLOAT_EQ(1.0f, slider->inputValue) << direction;
        EXPECT_TRUE(s_Received.empty()) << direction;
        // A drag that sets no value leaves the click alone too.
        EXPECT_EQ(UICamera::Always, touch->clickNotification) << direction;
        UICamera::currentTouch = nullptr;
        KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
    }
}

TEST_F(SliderTest, ATouchOnTheSliderSetsTheValueThroughTheEventCamera)
{
    MakeObject("Services")->AddComponent<AudioHelper>();
    m_Camera = MakeEventCamera();
    UISlider* slider = StartedSlider(Options());
    // Goes the whole way from device touches through the event camera to the slider, instead of
    // setting the current touch by hand. In the 200 wide box, -50 is 0.25 and 50 is 0.75.
    Input().touches = {Touch(0, TouchPhase::Began, ScreenOf(-50.0f, 0.0f))};
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.25f, slider->GetValue());
    Input().touches = {Touch(0, TouchPhase::Moved, ScreenOf(50.0f, 0.0f))};
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.75f, slider->GetValue());
    Input().touches = {Touch(0, TouchPhase::Ended, ScreenOf(50.0f, 0.0f))};
    RunFrames(1);
    // Two messages for three touch phases: the release at an unchanged position adds none.
    ASSERT_EQ(2u, s_Received.size());
    EXPECT_FLOAT_EQ(0.25f, s_Received[0].value);
    EXPECT_FLOAT_EQ(0.75f, s_Received[1].value);
}

TEST_F(SliderTest, AThumbWithAColliderDragsThroughItsListener)
{
    Options o;
    o.thumb = true;
    o.thumbCollider = true;
    UISlider* slider = StartedSlider(o);
    // Nothing in the set-up adds this component. The slider puts it on the thumb and hooks its own
    // handlers into it.
    UIEventListener* listener = m_Thumb->GetComponent<UIEventListener>();
    ASSERT_TRUE(Game::IsLive(listener));
    EXPECT_NE(nullptr, listener->onPress);
    EXPECT_NE(nullptr, listener->onDrag);
    TouchAt(0.0f, 0.0f);
    Send(m_Thumb, "OnPress", Game::Box(true));
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    TouchAt(-50.0f, 0.0f);
    // A release is not a press: the touch has moved to -50, but the value stays at 0.5 until a
    // drag arrives.
    Send(m_Thumb, "OnPress", Game::Box(false));
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    Send(m_Thumb, "OnDrag", Game::Box(Vector2(-50.0f, 0.0f)));
    EXPECT_FLOAT_EQ(0.25f, slider->GetValue());
    UICamera::currentTouch = nullptr;

    // Without a collider the thumb gets no listener.
    KemraEngine::Object::DestroyImmediateNow(slider->get_gameObject());
    m_Foreground = nullptr;
    // Builds a second slider from the same options, so the collider is the one difference between
    // the two.
    o.thumbCollider = false;
    StartedSlider(o);
    EXPECT_FALSE(Game::IsLive(m_Thumb->GetComponent<UIEventListener>()));
}

TEST_F(SliderTest, TheRestingLabelNamesTheFullStateOnlyAtExactly1)
{
    // Registered before the label is made, so that the answers are in place when the localisation
    // is created.
    covane::RegisterInternalCallTyped("__Internal::_KemraGetPreferredLanguage", &EnglishLanguage);
    covane::RegisterInternalCallTyped("__Internal::Q4TGetCountry", &UnitedStates);
    Options o;
    o.foreground = Options::kFilled;
    o.fillDuration = 0.05f;
    GameObject* labelObject = MakeObject("State");
    UILocalize* label = labelObject->AddComponent<UILocalize>();
    label->key = covane::StringNew("Idle");
    UISlider* slider = MakeSlider(o);
    // From here on the label's local position is measured from the slider, which is what the
    // offsets below are compared with.
    TransformOf(labelObject)->set_parent(TransformOf(slider));
    slider->stateLabel = label;
    slider->fullKey = covane::StringNew("Full");
    slider->partKey = covane::StringNew("Part");
    slider->labelOffset = 12.0f;
    // While the fill is moving the label is hidden. The next 5 frames last about 0.078 s, longer
    // than the 0.05 s duration, and the label comes back once the fill rests.
    RunFrames(1);
    EXPECT_FALSE(labelObject->get_active());
    RunFrames(5);
    EXPECT_TRUE(labelObject->get_active());
    EXPECT_EQ("Full", covane::StringToUTF8(label->key));
    EXPECT_FLOAT_EQ(12.0f, TransformOf(labelObject)->get_localPosition().x);

    const struct
    {
        float value;
        bool invert;
        const char* key;
        // The side depends on two things: a full, normal fill puts the label at +12, and either
        // being less than full or being inverted flips the sign. Both together flip it twice, so
        // 0.5 inverted is at +12 again.
        float x;
        // The foreground is switched off only at 0. The last case checks this, and the three
        // before it check that it stays on.
        bool foregroundShown;
    } cases[] = {
        {0.999f, false, "Part", -12.0f, true},
        {1.0f, true, "Full", -12.0f, true},
        {0.5f, true, "Part", 12.0f, true},
        {0.0f, false, "Part", -12.0f, false},
    };
    for (const auto& c : cases)
    {
        // Set before the value, because the new value starts the animation at whose end the label
        // is placed. Each value differs from the one before, so every case does start one.
        static_cast<UIFilledSprite*>(m_Widget)->SetInvert(c.invert);
        slider->SetValue(c.value);
        EXPECT_FALSE(labelObject->get_active()) << c.value;
        RunFrames(5);
        EXPECT_TRUE(labelObject->get_active()) << c.value;
        EXPECT_EQ(c.key, covane::StringToUTF8(label->key)) << c.value;
        EXPECT_FLOAT_EQ(c.x, TransformOf(labelObject)->get_localPosition().x) << c.value;
        EXPECT_EQ(c.foregroundShown, m_Widget->get_enabled()) << c.value;
    }
}

TEST_F(SliderTest, TheColourTintFollowsTheValueAndKeepsTheTargetsAlpha)
{
    const struct
    {
        float value;
        // The ends are pure red at 0 and pure green at 1, with a third colour halfway. At 0.25 the
        // result is half red and half that colour, at 0.75 half that colour and half green. The
        // alpha of 0.5 isn't part of the blend and comes from the target.
        Color color;
    } cases[] = {
        {0.75f, {0.5f, 0.9607843f, 0.0078431f, 0.5f}},
        {1.0f, {0.0f, 1.0f, 0.0f, 0.5f}},
        {0.0f, {1.0f, 0.0f, 0.0f, 0.5f}},
        {0.25f, {1.0f, 0.4607843f, 0.0078431f, 0.5f}},
    };
    UISlider* slider = StartedSlider(Options());
    auto* tint = MakeWith<QuadWidget>("Tint", m_Root);
    tint->set_material(Material());
    tint->SetColor(Game::MakeColor(0.2f, 0.2f, 0.2f, 0.5f));
    auto* colors = slider->get_gameObject()->AddComponent<UISliderColors>();
    colors->tintTarget = tint;
    for (const auto& c : cases)
    {
        slider->SetValue(c.value);
        // The tint is applied by the component's frame update and not by the message, so a frame
        // has to pass before the check.
        RunFrames(1);
        const Color got = tint->GetColor();
        EXPECT_NEAR(c.color.r, got.r, 1e-5f) << c.value;
        EXPECT_NEAR(c.color.g, got.g, 1e-5f) << c.value;
        EXPECT_NEAR(c.color.b, got.b, 1e-5f) << c.value;
        EXPECT_NEAR(c.color.a, got.a, 1e-5f) << c.value;
    }
    // Without colours nothing is tinted.
    colors->colors = covane::ArrayNew(covane::ClassFromFullName(Color::kScriptTypeName), 0);
    // The last case left its own colour on the target. With a known one set again, an unchanged
    // red after the frame shows that nothing was written.
    tint->SetColor(Game::MakeColor(0.2f, 0.2f, 0.2f, 0.5f));
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.2f, tint->GetColor().r);
}

TEST_F(SliderTest, TheSoundVolumeSliderShowsAndStoresTheSameVolume)
{
    PlayerPrefsDeleteAll();
    // Stored before the component is added, because the component reads it at that moment. 0.4
    // differs from the slider's starting 1 and from the fallback of 1 used below, so a missed read
    // would show.
    PlayerPrefsSetFloat(UiTools::kSoundVolumeKey, 0.4f);
    Options o;
    // Leaves the message target empty, so that the volume component can be seen to set it to its
    // own object.
    o.receiver = false;
    UISlider* slider = MakeSlider(o);
    slider->get_gameObject()->AddComponent<UISoundVolume>();
    // A second receiver on the object sees what the volume component gets.
    slider->get_gameObject()->AddComponent<SliderReceiver>();
    EXPECT_FLOAT_EQ(0.4f, slider->GetValue());
    // No frame has run yet: the component has set the slider's value, but without sending a
    // message.
    EXPECT_TRUE(s_Received.empty());
    EXPECT_EQ(slider->get_gameObject(), slider->messageTarget.Get());
    // Start sends the value, which the volume component stores again.
    RunFrames(1);
    // A message goes to all components on the target object, so this count stands for what the
    // volume component received as well.
    ASSERT_EQ(1u, s_Received.size());
    EXPECT_FLOAT_EQ(0.4f, s_Received[0].value);
    EXPECT_FLOAT_EQ(0.4f, PlayerPrefsGetFloat(UiTools::kSoundVolumeKey, 1.0f));
    EXPECT_FLOAT_EQ(0.4f, UiTools::GetSoundVolume());
    // Stored as part of the send itself, so no frame is needed before the checks.
    slider->SetValue(0.9f);
    EXPECT_FLOAT_EQ(0.9f, PlayerPrefsGetFloat(UiTools::kSoundVolumeKey, 1.0f));
    EXPECT_FLOAT_EQ(0.9f, UiTools::GetSoundVolume());
    // The preferences are kept outside the fixture, so they are emptied again for the tests that
    // follow.
    PlayerPrefsDeleteAll();
}
}
}

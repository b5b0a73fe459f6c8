/*
 * Tests how touches become run requests: the sensitivity and swipe thresholds, the sorting of
 * moves by angle and tilt, double taps and throws, and the choice between a dodge and a turn. Most
 * tests call OnTouchDown and OnTouchMove on m_Touch directly and then compare its request flags.
 * The later ones send scripted UIKit touches or mouse states through a TouchInputReader, so the
 * whole path from platform event to request is covered. An accepted swipe closes the touch and
 * requests stay set until cleared, so loops over rows call ClearRequests or make a new input for
 * each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Gameplay/TouchInputReader.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/UIKit/UITouch.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/iOS/IOSInput.h"
#include "ScriptAPI/core/Time.h"
#include "Tests/Game/Gameplay/TouchInputFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

class TouchTiltInputTest : public TouchInputTest
{
};

// Values that a float preference can hold but that are no usable sensitivity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}

TEST_F(TouchTiltInputTest, SetUpPublishesTheInputAndShowsItsSensitivityOnTheSlider)
{
    EXPECT_EQ(m_Touch, TouchTiltInput::Instance);
    EXPECT_EQ(m_Touch, m_Run->inputController.Get());
    EXPECT_TRUE(m_Touch->get_enabled());
    EXPECT_FALSE(m_Touch->inputLocked);
    EXPECT_EQ(0.5f, m_Touch->GetSensitivity());
    EXPECT_EQ(0.5f, m_Slider->GetValue());

    // The preference is read only when an input starts, so a new one is made after storing.
    // Putting the value on the slider must not store something else in its place, which the last
    // line checks.
    PlayerPrefsSetFloat(TouchTiltInput::kSensitivityKey, 0.25f);
    m_Touch = NewTouchInput();
    EXPECT_EQ(0.25f, m_Touch->GetSensitivity());
    EXPECT_EQ(0.25f, m_Slider->GetValue());
    EXPECT_EQ(0.25f, PlayerPrefsGetFloat(TouchTiltInput::kSensitivityKey, -1.0f));
}

TEST_F(TouchTiltInputTest, TheSliderSetsAndStoresTheSensitivity)
{
    m_Slider->SetValue(0.75f);
    EXPECT_EQ(0.75f, m_Touch->GetSensitivity());
    EXPECT_EQ(0.75f, PlayerPrefsGetFloat(TouchTiltInput::kSensitivityKey, -1.0f));
    // At 326 dpi the threshold falls evenly from 88 at sensitivity 0 to 33 at 1: 88 - 55 * 0.75 =
    // 46.75.
    EXPECT_EQ(46.75f, m_Touch->SwipeThreshold());
    // The slider keeps its message for the next change.
    EXPECT_EQ("OnSensitivityChanged", covane::StringToUTF8(m_Slider->messageName));
    m_Slider->SetValue(1.0f);
    EXPECT_EQ(1.0f, m_Touch->GetSensitivity());
}

// The long threshold is twice the short one in each row. Density does not scale them in
// proportion: 160 dpi gives exactly half the 326 dpi values, not 160/326 of them.
TEST_F(TouchTiltInputTest, ThresholdsFollowTheSensitivityAndTheScreenDensity)
{
    const struct
    {
        float sensitivity;
        float dpi;
        float swipe;
        float longSwipe;
    } rows[] = {
        {0.5f, 326.0f, 60.5f, 121.0f},
        {0.5f, 160.0f, 30.25f, 60.5f},
        {1.0f, 326.0f, 33.0f, 66.0f},
        {0.0f, 326.0f, 88.0f, 176.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.sensitivity << " at " << row.dpi << " dpi");
        SetDpi(row.dpi);
        m_Touch->SetSensitivity(row.sensitivity);
        EXPECT_EQ(row.swipe, m_Touch->SwipeThreshold());
        EXPECT_EQ(row.longSwipe, m_Touch->LongSwipeThreshold());
        // An up move just short of the threshold leaves the touch open; just
        // past it, it is a swipe.
        m_Touch->ClearRequests();
        Swipe(0.0f, row.swipe - 0.25f);
        EXPECT_EQ("", Requests());
        EXPECT_TRUE(m_Touch->touching);
        // Moves take absolute positions measured against the touch's start, so this replaces the
        // earlier move rather than adding to it. At 60.5 the touch is first 60.25 and then 60.75
        // pixels up.
        m_Touch->OnTouchMove(400.0f, 300.0f + row.swipe + 0.25f);
        EXPECT_EQ("up", Requests());
        EXPECT_FALSE(m_Touch->touching);
    }
}

// Finite values outside 0 to 1 are brought to the nearer end, so 3.0 reads as 1 and -2.0 as 0.
// Infinity is handled like NaN and gives 0.5 rather than being clamped to 1.
TEST_F(TouchTiltInputTest, TheStoredSensitivityIsClampedAndANonNumberReadsAsTheDefault)
{
    const struct
    {
        const char* what;
        bool stored;
        float value;
        float sensitivity;
        float swipe;
    } rows[] = {
        {"none stored", false, 0.0f, 0.5f, 60.5f},
        {"0.25", true, 0.25f, 0.25f, 74.25f},
        {"NaN", true, kNaN, 0.5f, 60.5f},
        {"infinity", true, kInfinity, 0.5f, 60.5f},
        {"3.0", true, 3.0f, 1.0f, 33.0f},
        {"-2.0", true, -2.0f, 0.0f, 88.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerPrefsDeleteKey(TouchTiltInput::kSensitivityKey);
        if (row.stored)
            PlayerPrefsSetFloat(TouchTiltInput::kSensitivityKey, row.value);
        m_Touch = NewTouchInput();
        EXPECT_EQ(row.sensitivity, m_Touch->GetSensitivity());
        EXPECT_EQ(row.swipe, m_Touch->SwipeThreshold());
        // Not even the smallest move is a swipe.
        m_Touch->OnTouchDown(200.0f, 200.0f);
        // The move has no length at all. A threshold that came out as NaN or zero might let it
        // through as a swipe, so each row must leave the touch open.
        m_Touch->OnTouchMove(200.0f, 200.0f);
        EXPECT_EQ("", Requests());
        EXPECT_TRUE(m_Touch->touching);
        EXPECT_EQ(0, m_Player->dodgesPlayed);
    }
}

TEST_F(TouchTiltInputTest, SetSensitivityStoresTheValue)
{
    m_Touch->SetSensitivity(0.75f);
    EXPECT_EQ(0.75f, m_Touch->GetSensitivity());
    EXPECT_EQ(0.75f, PlayerPrefsGetFloat(TouchTiltInput::kSensitivityKey, -1.0f));
    // A second input confirms that the value comes back from the preference and not just from the
    // field.
    EXPECT_EQ(0.75f, NewTouchInput()->GetSensitivity());
}

TEST_F(TouchTiltInputTest, WithoutASliderSetUpWarnsAndTheInputStillSteers)
{
    // The capture has to exist before the input is made, because the warning is logged while it
    // starts.
    LogCapture log;
    m_Touch = NewTouchInput(false);
    EXPECT_TRUE(log.Contains("no sensitivity slider"));
    EXPECT_EQ(m_Touch, TouchTiltInput::Instance);
    EXPECT_EQ(m_Touch, m_Run->inputController.Get());
    // 80 pixels is above the default threshold of 60.5, and an up swipe does not need the long
    // one.
    Swipe(0.0f, 80.0f);
    EXPECT_EQ("up", Requests());
}

TEST_F(TouchTiltInputTest, MovesAreClassifiedByTheirAngleFromStraightUp)
{
    // The angles lie on either side of the four sector bounds near the diagonals. All swipes are
    // 200 pixels, past the long threshold of 121, so even sideways ones are accepted on their
    // first move and only the angle decides.
    const struct
    {
        float degrees;
        const char* request;
    } rows[] = {
        {40.0f, "up"}, {50.0f, "right"}, {140.0f, "down"}, {220.0f, "down"}, {230.0f, "left"}, {320.0f, "up"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.degrees);
        m_Touch->ClearRequests();
        Swipe(row.degrees, 200.0f);
        EXPECT_EQ(row.request, Requests());
        EXPECT_FALSE(m_Touch->touching);
    }
}

TEST_F(TouchTiltInputTest, TiltTurnsTheSectorBoundsAnticlockwise)
{
    // With no tilt 44 degrees is still up. A tilt of 1 moves that bound to between 42 and 44, so
    // the same swipe turns right, while a tilt of -1 moves it the other way and 46 becomes up. The
    // 224 degree row shows the opposite bound turning with it.
    const struct
    {
        float tilt;
        float degrees;
        const char* request;
    } rows[] = {
        {0.0f, 44.0f, "up"},
        {1.0f, 44.0f, "right"},
        {1.0f, 42.0f, "up"},
        {-1.0f, 46.0f, "up"},
        {1.0f, 224.0f, "left"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.degrees << " with tilt " << row.tilt);
        // Held steady, so the filter's extra step reads the same tilt.
        SetAcceleration(row.tilt, 0.0f, 0.0f);
        // The filter moves towards the acceleration on each read, so it stands still only when
        // both hold the same value. Setting one alone would classify the swipe with a blend of the
        // two.
        m_Touch->tilt = Vector3(row.tilt, 0.0f, 0.0f);
        m_Touch->ClearRequests();
        Swipe(row.degrees, 200.0f);
        EXPECT_EQ(row.request, Requests());
    }
}

TEST_F(TouchTiltInputTest, TheTiltFilterBlendsASixthOfTheAccelerationAStep)
{
    SetAcceleration(1.0f, 0.5f, -1.0f);
    m_Touch->tilt = Vector3(0.0f, 0.0f, 0.0f);
    // Each read advances the filter, so the calls in this test depend on their order. From 0
    // towards 1 the first gives 1/6, and the second gives 1/6 + (1 - 1/6) / 6 = 11/36. The y and z
    // parts follow the same steps, scaled by 0.5 and -1.
    EXPECT_FLOAT_EQ(1.0f / 6.0f, m_Touch->ReadTilt());
    // Through the base's steering row, which the touch input answers.
    InputController* base = m_Touch;
    EXPECT_FLOAT_EQ(11.0f / 36.0f, base->CallReadTilt());
    EXPECT_FLOAT_EQ(0.5f * 11.0f / 36.0f, m_Touch->tilt.y);
    EXPECT_FLOAT_EQ(-11.0f / 36.0f, m_Touch->tilt.z);
}

TEST_F(TouchTiltInputTest, TwoTapsInsideTheWindowAfterTheDebounceAreADoubleTap)
{
    const struct
    {
        const char* what;
        // Counted in frames of 1/64 s: 13 frames are about 0.203 s, 3 about 0.047 s and 19 about
        // 0.297 s.
        int framesBetween;
        bool touchTargetMode;
        int32_t uses;
        // The count after the second tap. It returns to 0 when the pair is completed, stays at 1
        // when the debounce drops the second tap, and is 1 again when the window has passed and
        // that tap starts a new pair. In touch-target mode the pair still clears the count but
        // uses no item.
        int32_t tapCount;
    } rows[] = {
        {"0.2 s apart", 13, false, 1, 0},
        {"0.05 s apart: the second inside the debounce", 3, false, 0, 1},
        {"0.3 s apart: a new count", 19, false, 0, 1},
        {"0.2 s apart in touch-target mode", 13, true, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new input for each row, so that neither the count nor the debounce of the previous row
        // affects its first tap.
        m_Touch = NewTouchInput();
        m_Run->inZone = row.touchTargetMode;
        m_Run->carriedItemRequests = 0;
        m_Touch->OnTouchDown(100.0f, 100.0f);
        EXPECT_EQ(1, m_Touch->tapCount);
        RunFrames(row.framesBetween);
        m_Touch->OnTouchDown(100.0f, 100.0f);
        EXPECT_EQ(row.uses, m_Run->carriedItemRequests);
        EXPECT_EQ(row.tapCount, m_Touch->tapCount);
    }
}

TEST_F(TouchTiltInputTest, ATapInTouchTargetModeThrowsFromTheFirstTouch)
{
    // Every throw is counted, ready or not: the count shows the tap reached
    // the character's throw.
    m_Run->inZone = true;
    m_Touch->OnTouchDown(10.0f, 20.0f);
    EXPECT_EQ(1, m_Player->GetThrows());
    EXPECT_TRUE(m_Touch->touching);
    // Outside the zone the same tap must not throw, so the total stays at 1.
    m_Run->inZone = false;
    m_Touch->OnTouchDown(10.0f, 20.0f);
    EXPECT_EQ(1, m_Player->GetThrows());
}

TEST_F(TouchTiltInputTest, ASideSwipeInTheOpenWaitsForTheLongThresholdThenDodges)
{
    const struct
    {
        const char* what;
        float degrees;
        // Written to the character's lateralTargetSpeed, which the dodge reads as its distance
        // from the centre. Only the size matters: 7.0 still counts as near, while -7.5 and 8.0
        // count as wide.
        float offset;
        float animationSpeed;
        // The sign is opposite to the screen direction: a swipe to the right gives a negative
        // speed and one to the left a positive speed. Near the centre the size is 9.5 with a
        // shake, and further out it is 15 without one.
        float sidewaysSpeed;
        bool shake;
        const char* request;
    } rows[] = {
        {"right near the centre", 90.0f, 0.0f, 0.25f, -9.5f, true, "right"},
        {"right wide of the centre", 90.0f, 8.0f, 1.0f, -15.0f, false, "right"},
        {"right wide on the other side", 90.0f, -7.5f, 1.0f, -15.0f, false, "right"},
        {"left near the centre", 270.0f, 7.0f, 0.25f, 9.5f, true, "left"},
        {"left wide of the centre", 270.0f, -8.0f, 1.0f, 15.0f, false, "left"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Touch->ClearRequests();
        m_Camera->Reset();
        m_Player->dodgesPlayed = 0;
        m_Player->sidewaysSpeed = 0.0f;
        m_Player->lateralTargetSpeed = row.offset;
        // Made anew in each row, so that the count of one below covers this row's swipe alone.
        LogCapture log;
        // 100 pixels lies between the short threshold of 60.5 and the long one of 121. On the open
        // road that is enough to be noticed and logged but not to act, and the touch stays open so
        // that the same finger can go on.
        Swipe(row.degrees, 100.0f);
        EXPECT_EQ("", Requests());
        EXPECT_TRUE(m_Touch->touching);
        EXPECT_EQ(1u, log.CountContaining("swipe too short"));
        EXPECT_EQ(0, m_Player->dodgesPlayed);
        const float direction = row.degrees < 180.0f ? 1.0f : -1.0f;
        // 122 pixels from the original start, just over the long threshold. The distance is not
        // counted from the previous move, which would make it only 22.
        m_Touch->OnTouchMove(400.0f + direction * 122.0f, 300.0f);
        EXPECT_EQ(row.request, Requests());
        EXPECT_FALSE(m_Touch->touching);
        EXPECT_EQ(1, m_Player->dodgesPlayed);
        EXPECT_EQ(row.animationSpeed, m_Player->dodgeAnimationSpeed);
        EXPECT_EQ(row.sidewaysSpeed, m_Player->sidewaysSpeed);
        EXPECT_EQ(row.shake, m_Camera->shakePending);
        if (row.shake)
        {
            EXPECT_EQ(1.0f, m_Camera->pendingAmplitude);
            EXPECT_EQ(0.5f, m_Camera->pendingDuration);
            EXPECT_EQ(1.0f, m_Camera->pendingFrequency);
            EXPECT_EQ(0.25f, m_Camera->pendingDelay);
            // No frame runs after the swipe, so the current time is still the time at which the
            // shake was requested.
            EXPECT_FLOAT_EQ(KemraEngine::Time::get_time() + 0.25f, m_Camera->shakeStartTime);
        }
    }
}

TEST_F(TouchTiltInputTest, ABlockedCharacterGetsTheRequestWithoutADodge)
{
    // Pointers to members let one loop try the flags in turn. All three are cleared first, so each
    // is shown to block the dodge alone.
    bool PlayerCharacter::*const flags[] = {
        &PlayerCharacter::dodgeBlockA, &PlayerCharacter::dodgeBlockB, &PlayerCharacter::dodgeBlockC};
    for (bool PlayerCharacter::*flag : flags)
    {
        m_Touch->ClearRequests();
        m_Player->dodgeBlockA = m_Player->dodgeBlockB = m_Player->dodgeBlockC = false;
        m_Player->*flag = true;
        // A value no dodge would leave behind, so that finding it unchanged proves the speed was
        // not written.
        m_Player->sidewaysSpeed = 2.0f;
        Swipe(90.0f, 150.0f);
        EXPECT_EQ("right", Requests());
        EXPECT_EQ(0, m_Player->dodgesPlayed);
        EXPECT_EQ(2.0f, m_Player->sidewaysSpeed);
        EXPECT_FALSE(m_Camera->shakePending);
    }
}

TEST_F(TouchTiltInputTest, NearATurnASideSwipeRequestsTheTurnWithoutADodge)
{
    // A corner 60 units ahead of the character, within the long threshold.
    SectionGenerator* corner = Make(7, 1, 0.0f, 60.0f);
    m_Run->currentSection = corner;
    m_Run->heading = 3;
    const struct
    {
        const char* what;
        float distance;
        bool turnedThere;
        const char* request;
        // How often "swipe too short" is logged. It also tells whether the touch stays open, since
        // a refused side swipe leaves it open and an accepted one closes it.
        size_t logged;
    } rows[] = {
        {"a short swipe", 70.0f, false, "right", 0},
        {"a long swipe", 200.0f, false, "right", 0},
        {"the turn already taken", 200.0f, true, "", 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Touch->ClearRequests();
        m_Run->lastTurnSection = row.turnedThere ? corner : nullptr;
        LogCapture log;
        Swipe(90.0f, row.distance);
        EXPECT_EQ(row.request, Requests());
        EXPECT_EQ(row.logged != 0, m_Touch->touching);
        EXPECT_EQ(row.logged, log.CountContaining("swipe too short"));
        EXPECT_EQ(0, m_Player->dodgesPlayed);
        EXPECT_FALSE(m_Camera->shakePending);
    }
    // Out of reach the open-road rule holds again.
    TransformOf(corner)->set_position(Vector3(0.0f, 0.0f, 1000.0f));
    m_Run->lastTurnSection = nullptr;
    m_Touch->ClearRequests();
    Swipe(90.0f, 150.0f);
    EXPECT_EQ("right", Requests());
    EXPECT_EQ(1, m_Player->dodgesPlayed);
}

TEST_F(TouchTiltInputTest, TouchesDoNothingWhileTheRunDoesNotAcceptInput)
{
    const struct
    {
        const char* what;
        bool RunController::*flag;
        // Whether the down itself is dropped. During the countdown or a pause it neither opens a
        // touch nor counts a tap. When held for a target or after the run it does both, and only
        // the moves are refused.
        bool downIgnored;
    } rows[] = {
        {"start countdown", &RunController::intro, true},
        {"paused", &RunController::paused, true},
        {"held for a target", &RunController::holdForTarget, false},
        {"run over", &RunController::runOver, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Touch = NewTouchInput();
        m_Run->*row.flag = true;
        m_Touch->OnTouchDown(400.0f, 300.0f);
        EXPECT_EQ(!row.downIgnored, m_Touch->touching);
        EXPECT_EQ(row.downIgnored ? 0 : 1, m_Touch->tapCount);
        // Opened by hand, because in the first two rows the down was ignored. Without this the
        // moves would do nothing merely for want of an open touch, and the run's state would go
        // untested.
        m_Touch->touching = true;
        m_Touch->touchStart = KemraEngine::Vector2(400.0f, 300.0f);
        m_Touch->OnTouchMove(400.0f, 500.0f);
        m_Touch->OnTouchMove(600.0f, 300.0f);
        EXPECT_EQ("", Requests());
        EXPECT_EQ(0, m_Player->dodgesPlayed);
        // Cleared before the next row, so that each flag is tried without the others.
        m_Run->*row.flag = false;
    }
    // The run accepts input again here, so the component being disabled is the only thing left to
    // stop the swipe. The touch and tap count left by the last row are cleared, since both must be
    // seen to stay unset.
    m_Touch->set_enabled(false);
    m_Touch->touching = false;
    m_Touch->tapCount = 0;
    Swipe(0.0f, 200.0f);
    EXPECT_FALSE(m_Touch->touching);
    EXPECT_EQ(0, m_Touch->tapCount);
    EXPECT_EQ("", Requests());
}

TEST_F(TouchTiltInputTest, AScriptedTouchSwipesThroughTheReader)
{
    MakeWith<TouchInputReader>("TouchReader")->target = m_Touch;
    UIView* view = UIView::Create(1024.0, 768.0);
    UIEvent event;
    UITouch* touch = UITouch::Create(view);
    // Each phase goes through the same send function, because the phase is carried by the touch
    // itself. The input step must come between the event and the frame, so that the reader sees
    // the new state in that frame.
    auto send = [&](UITouch::Phase phase) {
        touch->phase = phase;
        UITouchSet changed;
        changed.Add(touch);
        KemraSendTouchesMoved(&changed, &event);
        // The shell's input step before the frame.
        UpdateTouches();
        RunFrames(1);
    };
    touch->location = touch->previousLocation = CGPoint{300.0, 400.0};
    event.allTouches.Add(touch);
    send(UITouch::kBegan);
    EXPECT_TRUE(m_Touch->touching);
    const struct
    {
        double moved;
        // The moves add up from the start at x 300. At 50 pixels the swipe is under the short
        // threshold, at 100 under the long one, and at 150 it passes both.
        const char* request;
    } frames[] = {{50.0, ""}, {100.0, ""}, {150.0, "right"}};
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.moved);
        touch->MoveTo(CGPoint{300.0 + frame.moved, 400.0});
        send(UITouch::kMoved);
        EXPECT_EQ(frame.request, Requests());
    }
    EXPECT_EQ(1, m_Player->dodgesPlayed);
    EXPECT_EQ(-9.5f, m_Player->sidewaysSpeed);
    send(UITouch::kEnded);
    event.allTouches.Remove(touch);
    // The platform's input state is reset before the touch and its view are released, so that it
    // keeps no reference to either.
    ResetIOSInput();
    touch->Release();
    view->Release();
}

// One scripted touch through the shell's input step, a frame per phase.
class ReaderTouch
{
public:
    explicit ReaderTouch(TouchTiltInputTest& test) : m_Test(test)
    {
        m_View = UIView::Create(1024.0, 768.0);
        m_Touch = UITouch::Create(m_View);
        m_Touch->location = m_Touch->previousLocation = CGPoint{300.0, 400.0};
        m_Event.allTouches.Add(m_Touch);
    }
    // Runs even when an assertion ends the test early, so a failed test leaves no scripted touch
    // to the next one. The touch is dropped from the event and the input state before it is
    // released, and its view goes last.
    ~ReaderTouch()
    {
        m_Event.allTouches.Remove(m_Touch);
        ResetIOSInput();
        m_Touch->Release();
        m_View->Release();
    }
    void MoveTo(double x, double y) { m_Touch->MoveTo(CGPoint{x, y}); }
    // The event is sent once, however many frames follow. With more than one frame the later ones
    // run the input step without a new event, as when a finger rests on the screen.
    void Send(UITouch::Phase phase, int frames = 1)
    {
        m_Touch->phase = phase;
        UITouchSet changed;
        changed.Add(m_Touch);
        KemraSendTouchesMoved(&changed, &m_Event);
        for (int i = 0; i < frames; ++i)
        {
            UpdateTouches();
            m_Test.RunOneFrame();
        }
    }

private:
    TouchTiltInputTest& m_Test;
    UIView* m_View = nullptr;
    UITouch* m_Touch = nullptr;
    UIEvent m_Event;
};

TEST_F(TouchTiltInputTest, AReaderWithoutATargetRaisesOnItsFirstCall)
{
    LogCapture log;
    MakeWith<TouchInputReader>("TouchReader");
    ReaderTouch touch(*this);
    touch.Send(UITouch::kBegan);
    // The missing target shows up as a logged exception and does not end the test. One frame gives
    // exactly one entry, and m_Touch stays untouched because nothing links the reader to it.
    EXPECT_EQ(1u, log.CountContaining("NullReferenceException"));
    EXPECT_FALSE(m_Touch->touching);
}

// The mouse alone, or the touch alone: the shell's touches stop driving the
// mouse for the test.
class TouchesWithoutMouse
{
public:
    // The setting belongs to the shared input manager, so the destructor has to turn it on again.
    // In the tests this object is declared before the ReaderTouch and is therefore destroyed after
    // it, which keeps the mouse out until the touch is gone.
    TouchesWithoutMouse() { m_Input.Get().m_SimulateMouseWithTouches = false; }
    ~TouchesWithoutMouse() { m_Input.Get().m_SimulateMouseWithTouches = true; }

private:
    ScopedInputManager m_Input;
};

TEST_F(TouchTiltInputTest, AHeldMouseButtonMovesEveryFrameUntilItComesUp)
{
    MakeWith<TouchInputReader>("TouchReader")->target = m_Touch;
    ScopedInputManager scoped;
    InputManager& input = scoped.Get();
    input.SetMousePosition(300.0f, 400.0f);
    input.SetKeyState(InputManager::kMouseButtonBase, 1);
    RunOneFrame();
    EXPECT_TRUE(m_Touch->touching);
    EXPECT_EQ(KemraEngine::Vector2(300.0f, 400.0f), m_Touch->touchStart);
    // One move of the pointer, then none: each held frame still moves.
    input.SetMousePosition(300.0f, 600.0f);
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // An accepted swipe closes the touch, so it is opened again by hand in every pass. The
        // start stays at y 400 and the pointer at 600, which means each frame that sends a move
        // gives an up swipe of 200 pixels.
        m_Touch->touching = true;
        m_Touch->jumpRequest = false;
        RunOneFrame();
        EXPECT_EQ("up", Requests());
    }
    input.SetKeyState(InputManager::kMouseButtonBase, 0);
    // The release gets a frame of its own. The touch is then opened again with the pointer still
    // 200 pixels away, so a reader that still took the button as held would swipe at once.
    RunOneFrame();
    m_Touch->touching = true;
    m_Touch->jumpRequest = false;
    RunOneFrame();
    EXPECT_EQ("", Requests()) << "a button that came up moves nothing";
}

TEST_F(TouchTiltInputTest, AStationaryTouchNeverMoves)
{
    MakeWith<TouchInputReader>("TouchReader")->target = m_Touch;
    TouchesWithoutMouse touchOnly;
    ReaderTouch touch(*this);
    touch.Send(UITouch::kBegan);
    ASSERT_TRUE(m_Touch->touching);
    // Up the screen (the view's y grows downwards).
    touch.MoveTo(300.0, 200.0);
    // The location is already 200 pixels from the start, so distance alone would make a swipe. For
    // three frames only the stationary phase holds it back, and the send as a move below confirms
    // that.
    touch.Send(UITouch::kStationary, 3);
    EXPECT_EQ("", Requests());
    EXPECT_TRUE(m_Touch->touching);
    touch.Send(UITouch::kMoved);
    EXPECT_EQ("up", Requests()) << "the same place as a move swipes";
}

TEST_F(TouchTiltInputTest, ACancelledTouchEndsTheGestureAsALiftedFingerDoes)
{
    MakeWith<TouchInputReader>("TouchReader")->target = m_Touch;
    TouchesWithoutMouse touchOnly;
    for (const UITouch::Phase phase : {UITouch::kEnded, UITouch::kCancelled})
    {
        SCOPED_TRACE(int(phase));
        // Both passes use the same input only a few frames apart. Without clearing the count and
        // the debounce, the second pass's down would follow the first too closely to be counted as
        // tap one.
        m_Touch->tapCount = 0;
        m_Touch->tapDebounce = 0.0f;
        ReaderTouch touch(*this);
        touch.Send(UITouch::kBegan);
        ASSERT_EQ(1, m_Touch->tapCount);
        const KemraEngine::Vector2 start = m_Touch->touchStart;
        // Far from the start: read as a move it would swipe, as a down it
        // would restart the touch there.
        touch.MoveTo(300.0, 200.0);
        touch.Send(phase);
        EXPECT_EQ("", Requests());
        EXPECT_EQ(start, m_Touch->touchStart);
        EXPECT_EQ(1, m_Touch->tapCount);
        EXPECT_TRUE(m_Touch->touching) << "an ended touch leaves the touch open";
    }
}
}

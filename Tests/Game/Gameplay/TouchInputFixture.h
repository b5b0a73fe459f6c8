#pragma once

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/UIKit/UISlider.h"
#include "Tests/Game/Gameplay/SectionFixture.h"

// The run's touch input over the run world: a screen whose density the test
// sets (326 dpi unless changed), the platform's touch table and
// accelerometer behind KemraEngine.Input, a character, the run camera and a
// touch input that has run its Start (registered with the run controller,
// which stays off) with its options slider. Each counted frame is 1/64 s, the smoothed delta 0.015625.
namespace gameplay
{
class TouchInputTest : public SectionTest
{
public:
    void SetUp() override;
    void TearDown() override;

    // A touch input on a new object, awoken and started, with a started
    // slider sending its changes to it unless `withSlider` is false; the
    // preference is read as it is stored then.
    TouchTiltInput* NewTouchInput(bool withSlider = true);
    static void SetDpi(float dpi);
    // The accelerometer's reading, as the shell's motion updates leave it.
    static void SetAcceleration(float x, float y, float z);
    // A touch going down at (x, y) and moving by `distance` pixels at
    // `degrees` clockwise from straight up.
    void Swipe(float degrees, float distance, float x = 400.0f, float y = 300.0f);
    // Which requests are set, as "up", "down", "left", "right" joined by ",".
    std::string Requests();
    void RunOneFrame() { RunFrames(1); }

    PlayerCharacter* m_Player = nullptr;
    RunCamera* m_Camera = nullptr;
    TouchTiltInput* m_Touch = nullptr;
    UISlider* m_Slider = nullptr;
};
}

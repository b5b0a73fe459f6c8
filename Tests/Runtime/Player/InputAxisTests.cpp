/*
 * Steps input axes by hand through fixed frames and compares the values they reach. Key, joystick
 * and mouse state is set on an InputManager, and InputAxis::Update turns it into a value that
 * carries over from frame to frame for key axes. Key state outlives a Run, so tests call NextFrame
 * where a press and a release must count as separate frames.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Player/Managers/InputManager.h"

namespace
{
// Frames of 1/8 s: every step below is exact in binary.
constexpr float kFrame = 0.125f;

class InputAxisTest : public testing::Test
{
protected:
    void SetUp() override
    {
        input = static_cast<InputManager*>(
            CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DeleteObject(input); }

    // The values of `axis` over `frames` frames.
    std::vector<float> Run(InputAxis& axis, int frames)
    {
        // Only the axis advances here; NextFrame is not called, so the keys look the same in every
        // frame of the run.
        std::vector<float> values;
        for (int i = 0; i < frames; ++i)
        {
            axis.Update(*input, kFrame);
            values.push_back(axis.GetValue());
        }
        return values;
    }
    // Index 0 is the default key axis; a later default axis has the same name.
    InputAxis& Horizontal() { return input->GetAxes()[0]; }

    InputManager* input = nullptr;
};
}

TEST_F(InputAxisTest, AKeyAxisGlidesToOneAndFallsBackToRestWithoutOvershooting)
{
    input->SetKeyState(StringToKeyCode("right"), 1);
    // A sensitivity of 3 gives 3 x 0.125 = 0.375 a frame; the third step would reach 1.125 and is
    // clamped.
    EXPECT_EQ((std::vector<float>{0.375f, 0.75f, 1.0f, 1.0f}), Run(Horizontal(), 4));
    input->SetKeyState(StringToKeyCode("right"), 0);
    // A key pressed and released within one frame still reads as held, so without this the fall
    // would start a frame late.
    input->NextFrame();
    EXPECT_EQ((std::vector<float>{0.625f, 0.25f, 0.0f, 0.0f}), Run(Horizontal(), 4));
}

TEST_F(InputAxisTest, ASnapAxisJumpsToZeroWhenReversed)
{
    input->SetKeyState(StringToKeyCode("right"), 1);
    Run(Horizontal(), 2);
    // Ends the frame of the press first, so that the release below takes effect at once.
    input->NextFrame();
    input->SetKeyState(StringToKeyCode("right"), 0);
    input->SetKeyState(StringToKeyCode("left"), 1);
    // The value stood at 0.75. The reversing frame yields exactly 0 without a step, and movement
    // to the left starts in the next.
    EXPECT_EQ((std::vector<float>{0.0f, -0.375f, -0.75f}), Run(Horizontal(), 3));
}

TEST_F(InputAxisTest, BothDirectionsHeldLeaveTheValueAndTwoPositiveKeysCountOnce)
{
    input->SetKeyState(StringToKeyCode("right"), 1);
    input->SetKeyState(StringToKeyCode("d"), 1);
    EXPECT_EQ((std::vector<float>{0.375f}), Run(Horizontal(), 1));
    input->SetKeyState(StringToKeyCode("left"), 1);
    // Opposite keys cancel out, and gravity does not pull the value back either.
    EXPECT_EQ((std::vector<float>{0.375f, 0.375f}), Run(Horizontal(), 2));
}

TEST_F(InputAxisTest, WithoutSnapGravityIsAddedWhileTheValueIsStillBelowZero)
{
    InputAxis axis("Button");
    axis.SetButtonAxis(StringToKeyCode("space"), 0);
    axis.sensitivity = 1.0f;
    axis.gravity = 1.0f;
    axis.SetValue(-0.5f);
    input->SetKeyState(StringToKeyCode("space"), 1);
    // Below zero, sensitivity and gravity add up to 0.125 + 0.125 = 0.25 a frame; from zero on
    // only the 0.125 of sensitivity is left.
    EXPECT_EQ((std::vector<float>{-0.25f, 0.0f, 0.125f, 0.25f}), Run(axis, 4));
}

TEST_F(InputAxisTest, AnInvertedButtonAxisReadsNegated)
{
    InputAxis axis("Inverted");
    axis.SetKeyAxis(0, StringToKeyCode("up"), 0, 0);
    axis.invert = true;
    input->SetKeyState(StringToKeyCode("up"), 1);
    EXPECT_EQ((std::vector<float>{-0.375f, -0.75f, -1.0f, -1.0f}), Run(axis, 4));
}

TEST_F(InputAxisTest, JoystickAxesScaleClampAndLoseTheirDeadZone)
{
    const struct
    {
        float stick;
        float sensitivity;
        float expected;
    } rows[] = {{0.1f, 1.0f, 0.0f}, {0.19f, 1.0f, 0.0f}, {0.595f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, {-0.595f, 1.0f, -0.5f},
        {0.6f, 2.0f, 1.0f}, {-3.0f, 1.0f, -1.0f}};
    // The range beyond the 0.19 dead zone is stretched back to 0..1: (0.595 - 0.19) / (1 - 0.19) =
    // 0.5. Sensitivity comes before the clamp, so 0.6 x 2 = 1.2 reads 1.
    for (const auto& row : rows)
    {
        InputAxis axis("Stick");
        axis.SetJoystickAxis(0);
        axis.joyNum = 1;
        axis.sensitivity = row.sensitivity;
        input->SetJoystickAxis(1, 0, row.stick);
        axis.Update(*input, kFrame);
        EXPECT_NEAR(row.expected, axis.GetValue(), 1e-6) << row.stick << " x " << row.sensitivity;
    }
}

TEST_F(InputAxisTest, ADeadZoneOfOneOrMoreLeavesOnlyTheEnds)
{
    const float deads[] = {1.0f, 1.5f};
    const float sticks[] = {0.5f, 0.999f, 1.0f, -1.0f, 2.0f};
    for (float dead : deads)
    {
        for (float stick : sticks)
        {
            InputAxis axis("Stick");
            axis.SetJoystickAxis(0);
            axis.joyNum = 1;
            axis.dead = dead;
            input->SetJoystickAxis(1, 0, stick);
            axis.Update(*input, kFrame);
            // Rescaling by 1 - dead would divide zero by zero for a full stick at a dead zone of
            // 1.
            EXPECT_FALSE(std::isnan(axis.GetValue()));
            // The clamp comes first, then the dead zone; what is left is an end.
            const bool end = std::fabs(stick) > 1.0f || std::fabs(stick) >= dead;
            // With a dead zone of 1.5 a stick at 1.0 reads 0 but one at 2.0 reads 1.
            const float expected = end ? (stick > 0 ? 1.0f : -1.0f) : 0.0f;
            EXPECT_EQ(expected, axis.GetValue()) << dead << " " << stick;
        }
    }
}

TEST_F(InputAxisTest, TheDefaultVerticalStickIsInverted)
{
    input->SetJoystickAxis(1, 1, 0.595f);
    input->ProcessInput(kFrame);
    EXPECT_NEAR(-0.5f, input->GetAxis("Vertical"), 1e-6);
}

TEST_F(InputAxisTest, MouseAxesReadTheirMovementComponent)
{
    float* delta = input->GetMouseDelta();
    delta[0] = 10.0f;
    delta[1] = 20.0f;
    delta[2] = 30.0f;
    delta[3] = 40.0f;
    const struct
    {
        int axis;
        float expected;
    } rows[] = {{0, 1.0f}, {1, 2.0f}, {2, 4.0f}, {3, 3.0f}, {7, 4.0f}};
    // Axes 2 and 3 read components 3 and 2, in swapped order, and 7 falls to component 3. Each is
    // scaled by 0.1 and not by frame time: 10 x 0.1 = 1.
    for (const auto& row : rows)
    {
        InputAxis axis("Mouse");
        axis.SetMouseAxis(row.axis);
        axis.Update(*input, kFrame);
        EXPECT_FLOAT_EQ(row.expected, axis.GetValue()) << row.axis;
    }
}

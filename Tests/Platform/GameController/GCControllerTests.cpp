/*
 * Exercises the list of connected controllers, their button and axis values, the pause handler and
 * the lookup of the controller class through its framework. The list is shared by the whole
 * process, so each test that connects a controller ends with DisconnectAll.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/GameController/GCController.h"

namespace
{
GCController* s_Paused = nullptr;
// The handler is a plain function pointer and cannot capture anything, so the result goes through
// a file-level variable.
void RecordPause(GCController* controller)
{
    s_Paused = controller;
}
}

TEST(GCControllerTests, ControllersListInConnectionOrderAndLeaveOnDisconnect)
{
    GCController* first = GCController::Connect(5, GCController::kExtendedGamepad);
    GCController* second = GCController::Connect(2, GCController::kGamepad);
    // A number already in use gives back the existing controller, and the other profile is not
    // applied: first keeps its extended gamepad below.
    EXPECT_EQ(first, GCController::Connect(5, GCController::kGamepad));
    // The order is that of connecting, so number 5 comes before number 2.
    EXPECT_EQ((std::vector<GCController*>{first, second}), GCController::Controllers());
    EXPECT_NE(nullptr, first->GetExtendedGamepad());
    EXPECT_EQ(nullptr, second->GetExtendedGamepad());
    EXPECT_NE(nullptr, second->GetGamepad());
    EXPECT_TRUE(GCController::Disconnect(5));
    EXPECT_FALSE(GCController::Disconnect(5));
    EXPECT_EQ((std::vector<GCController*>{second}), GCController::Controllers());
    GCController::DisconnectAll();
    EXPECT_TRUE(GCController::Controllers().empty());
}

TEST(GCControllerTests, ButtonsArePressedFromHalfTheirTravelAndNamesFollowTheProfile)
{
    GCController* pad = GCController::Connect(1, GCController::kGamepad);
    const struct
    {
        float value;
        bool pressed;
    } cases[] = {{0.0f, false}, {0.49f, false}, {0.5f, true}, {1.0f, true}, {3.0f, true}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(pad->SetButton("b", c.value));
        EXPECT_EQ(c.pressed, pad->GetGamepad()->buttonB.pressed) << c.value;
        EXPECT_LE(pad->GetGamepad()->buttonB.value, 1.0f);
    }
    // A plain gamepad has no triggers or thumbsticks.
    EXPECT_FALSE(pad->SetButton("left-trigger", 1.0f));
    EXPECT_FALSE(pad->SetAxis("left-x", 1.0f));
    EXPECT_FALSE(pad->SetButton("start", 1.0f));
    ASSERT_TRUE(pad->SetButton("dpad-up", 1.0f));
    // The pad's buttons and axes are two views of one state: pressing up moves the y axis to 1,
    // and an x axis of -1 presses left.
    EXPECT_EQ(1.0f, pad->GetGamepad()->dpad.yAxis);
    ASSERT_TRUE(pad->SetAxis("dpad-x", -1.0f));
    EXPECT_TRUE(pad->GetGamepad()->dpad.left.pressed);
    EXPECT_FALSE(pad->GetGamepad()->dpad.right.pressed);
    GCController::DisconnectAll();
}

TEST(GCControllerTests, PauseCallsTheHandlerWhenThereIsOne)
{
    GCController* pad = GCController::Connect(1, GCController::kExtendedGamepad);
    // Without a handler the press is simply ignored.
    pad->PressPause();
    EXPECT_EQ(nullptr, s_Paused);
    pad->SetControllerPausedHandler(&RecordPause);
    pad->PressPause();
    EXPECT_EQ(pad, s_Paused);
    GCController::DisconnectAll();
}

TEST(GCControllerTests, TheFrameworkAnswersTheControllerClassUnlessHidden)
{
    setenv("KEMRA_NO_GAMECONTROLLER", "1", 1);
    GCInstallSystemFramework();
    // The variable is read while the framework is being installed, so it can be cleared before
    // Load and the framework stays hidden.
    unsetenv("KEMRA_NO_GAMECONTROLLER");
    EXPECT_FALSE(NSBundle::Load(kGameControllerFrameworkPath));
    // Installing again without the variable makes the same path loadable.
    GCInstallSystemFramework();
    ASSERT_TRUE(NSBundle::Load(kGameControllerFrameworkPath));
    const auto* cls = static_cast<const GCControllerClass*>(NSLookupProcessSymbol("GCController"));
    ASSERT_NE(nullptr, cls);
    // Comparing addresses shows that the class hands out the live list itself and not a copy.
    EXPECT_EQ(&GCController::Controllers(), &cls->controllers());
}

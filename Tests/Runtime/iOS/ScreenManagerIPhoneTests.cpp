/*
 * Covers the iOS screen manager, the C entries through which the shell reports its surface, the
 * start-up orientation settings and the device generation table. Script-side requests go into the
 * manager, the shell's reports arrive through KemraUpdateSurfaceSize, and both meet in one global
 * orientation state. Orientations 1 and 2 are upright, 3 and 4 lie on their side, 5 follows the
 * device and 0 means none. Because manager and state outlive a single test, the fixture replaces
 * both each time.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Platform/UIKit/UIApplication.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
// The device's screen installed as the engine's, with a fresh state.
class ScreenManagerIPhoneTest : public testing::Test
{
protected:
    // A manager left by another test is released before the new one is installed, and the state is
    // cleared so that no earlier size or orientation shows through.
    void SetUp() override
    {
        ResetScreenOrientationState();
        ReleaseScreenManager();
        InitScreenManager(&ScreenManagerIPhone::Create);
        m_Screen = &GetScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        ResetScreenOrientationState();
        // The idle timer belongs to the shared application and not to the manager, so a test that
        // disabled it would otherwise affect those after it.
        UIApplication::Shared().SetIdleTimerDisabled(false);
    }
    ScreenManager* m_Screen = nullptr;
};
}

TEST_F(ScreenManagerIPhoneTest, ARequestedSizeTakesTheShapeOfTheOrientation)
{
    m_Screen->SetRequestedOrientation(1);
    // Orientation 1 is upright, so the state stores 1920 by 1080 as 1080 by 1920, while the
    // pending request keeps the numbers as they were given.
    m_Screen->RequestResolution(1920, 1080, true, 60);
    EXPECT_EQ(1080, GetScreenOrientationState().requestedWidth);
    EXPECT_EQ(1920, GetScreenOrientationState().requestedHeight);
    // The request waits for the player loop, which applies it once.
    EXPECT_EQ(1920, m_Screen->GetPendingResolution().width);
    EXPECT_TRUE(m_Screen->ApplyRequestedResolution());
    // A width of -1 means that no request is waiting, so applying again answers false.
    EXPECT_EQ(-1, m_Screen->GetPendingResolution().width);
    EXPECT_FALSE(m_Screen->ApplyRequestedResolution());
    // The surface is 640 by 1136, yet the screen reports the requested 1080 by 1920: a request
    // takes precedence over the size of the surface.
    EXPECT_EQ(1, KemraUpdateSurfaceSize(640, 1136, 1));
    EXPECT_EQ(1080, m_Screen->GetWidth());
    EXPECT_EQ(1920, m_Screen->GetHeight());
    EXPECT_EQ(1080, m_Screen->GetCurrentResolution().width);
    EXPECT_EQ(60, m_Screen->GetCurrentResolution().refreshRate);
    int width = 0, height = 0;
    KemraGetRequestedSurfaceSize(&width, &height);
    EXPECT_EQ(1080, width);
    EXPECT_EQ(1920, height);
    // Turned to landscape, the request turns with it.
    EXPECT_EQ(3, KemraUpdateSurfaceSize(1136, 640, 3));
    EXPECT_EQ(1920, m_Screen->GetWidth());
    EXPECT_EQ(1080, m_Screen->GetHeight());
}

TEST_F(ScreenManagerIPhoneTest, AnOrientationThatDoesNotFitTheSurfaceIsCorrected)
{
    struct Case
    {
        int width, height, reported, recorded;
    };
    // A mismatch is mapped in fixed pairs: on a wide surface 1 becomes 3 and 2 becomes 4, on a
    // tall one 4 becomes 1 and 3 becomes 2. A square surface fits every orientation, and 0 stays
    // 0.
    const Case cases[] = {
        {1136, 640, 1, 3}, {1136, 640, 2, 4}, {640, 1136, 4, 1}, {640, 1136, 3, 2},
        {640, 1136, 1, 1}, {1136, 640, 4, 4}, {640, 640, 2, 2}, {1136, 640, 0, 0},
    };
    for (const Case& row : cases)
    {
        EXPECT_EQ(row.recorded, KemraUpdateSurfaceSize(row.width, row.height, row.reported))
            << row.width << "x" << row.height << " " << row.reported;
        EXPECT_EQ(row.recorded, m_Screen->GetScreenOrientation());
    }
    // Without an orientation nothing else is recorded.
    ResetScreenOrientationState();
    EXPECT_EQ(0, KemraUpdateSurfaceSize(800, 600, 0));
    EXPECT_EQ(0, m_Screen->GetWidth());
    // The surface size is still remembered, but the screen keeps width 0 until a report brings an
    // orientation.
    EXPECT_EQ(800, GetScreenOrientationState().surfaceWidth);
    EXPECT_EQ(3, KemraUpdateSurfaceSize(800, 600, 3));
    EXPECT_EQ(800, m_Screen->GetWidth());
}

TEST_F(ScreenManagerIPhoneTest, AutoRotationFollowsTheCurrentOrientation)
{
    m_Screen->SetRequestedOrientation(5);
    EXPECT_EQ(1, KemraIsAutorotating());
    EXPECT_EQ(5, m_Screen->GetRequestedOrientation());
    KemraUpdateSurfaceSize(1136, 640, 4);
    // While rotating freely, the entry answers with the current orientation and the stored request
    // stays 5.
    EXPECT_EQ(4, KemraGetRequestedOrientation());
    KemraUpdateSurfaceSize(640, 1136, 2);
    EXPECT_EQ(2, KemraGetRequestedOrientation());
    EXPECT_EQ(5, GetScreenOrientationState().requestedOrientation);
    // A fixed request is replaced by what the shell then reports.
    m_Screen->SetRequestedOrientation(3);
    EXPECT_EQ(0, KemraIsAutorotating());
    KemraUpdateSurfaceSize(640, 1136, 1);
    EXPECT_EQ(1, KemraGetRequestedOrientation());
}

TEST_F(ScreenManagerIPhoneTest, OnlyTheFourOrientationsCanBeAllowed)
{
    m_Screen->SetAllowedOrientations(1 | 2 | 4 | 8);
    for (int orientation : {1, 2, 3, 4})
        EXPECT_EQ(1, KemraIsOrientationAllowed(orientation));
    for (int orientation : {0, 5, -1, 9})
        EXPECT_EQ(0, KemraIsOrientationAllowed(orientation));
    // Masks use one bit for each orientation, 1 << (n - 1), so mask 4 is orientation 3 and not 4.
    m_Screen->SetAllowedAutorotation(4, false);
    EXPECT_EQ(0, KemraIsOrientationAllowed(3));
    EXPECT_EQ(1, KemraIsOrientationAllowed(4));
}

TEST_F(ScreenManagerIPhoneTest, SleepTimeoutIsTheIdleTimer)
{
    EXPECT_EQ(15, m_Screen->GetSleepTimeout());
    // -1 keeps the screen awake by disabling the idle timer; a timeout of 0 below brings back the
    // default answer of 15.
    m_Screen->SetSleepTimeout(-1);
    EXPECT_TRUE(UIApplication::Shared().IsIdleTimerDisabled());
    EXPECT_EQ(-1, m_Screen->GetSleepTimeout());
    m_Screen->SetSleepTimeout(0);
    EXPECT_EQ(15, m_Screen->GetSleepTimeout());
}

TEST_F(ScreenManagerIPhoneTest, SetScreenOrientationOnlyPrints)
{
    KemraUpdateSurfaceSize(640, 1136, 1);
    ConsoleCapture console;
    m_Screen->SetScreenOrientation(3);
    EXPECT_EQ("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n", console.Get());
    // The call changes nothing: orientation 1, reported by the shell, remains.
    EXPECT_EQ(1, m_Screen->GetScreenOrientation());
}

TEST_F(ScreenManagerIPhoneTest, DotsPerInchComeFromTheShell)
{
    // The shell's answer, computed once and kept (0 included): a setting
    // given later changes nothing.
    const float first = m_Screen->GetDPI();
    EXPECT_EQ(KemraGetScreenDPI(), first);
    ScopedEnvironment dpi("KEMRA_SCREEN_DPI", "326");
    EXPECT_EQ(first, m_Screen->GetDPI());
}

TEST_F(ScreenManagerIPhoneTest, StartUpMapsThePlayerSettingsOrientations)
{
    struct Case
    {
        StartupScreenOrientation settings;
        int mask;
        int requested;
    };
    // The last two flags cross over: the third allows mask 8, orientation 4, and the fourth mask
    // 4, orientation 3. Default 4 asks for auto-rotation, which is 5, and defaults outside 0 to 4
    // request 0. In the row with mask 9, the first and third flags add up as 1 + 8.
    const Case cases[] = {
        {{true, false, false, false, 0}, 1, 1},
        {{false, true, false, false, 1}, 2, 2},
        {{false, false, true, false, 2}, 8, 4},
        {{false, false, false, true, 3}, 4, 3},
        {{true, true, true, true, 4}, 15, 5},
        {{true, false, true, false, 7}, 9, 0},
        {{false, false, false, false, -1}, 0, 0},
    };
    for (const Case& row : cases)
    {
        // Each row starts from a new manager and a cleared state, so a mask from the row before
        // cannot pass for this one's.
        ReleaseScreenManager();
        ResetScreenOrientationState();
        InitScreenManager(&ScreenManagerIPhone::Create);
        ApplyStartupScreenOrientation(row.settings, GetScreenManager());
        EXPECT_EQ(row.mask, GetScreenManager().GetAllowedOrientations()) << row.settings.defaultOrientation;
        EXPECT_EQ(row.requested, GetScreenManager().GetRequestedOrientation()) << row.settings.defaultOrientation;
    }
}

TEST(DeviceInfoTests, GenerationsOfKnownModels)
{
    struct Case
    {
        const char* model;
        int generation;
    };
    // Models are matched in full: "iPad6,4" and "iPad6,7" have numbers of their own, while
    // "iPad6,1" falls to 10002. Unlisted iPhone, iPad and iPod models get 10001, 10002 and 10003;
    // names outside these families give 0.
    const Case cases[] = {
        {"iPhone5,2", 13}, {"iPhone5,3", 17}, {"iPad4,7", 23}, {"iPad6,7", 27}, {"iPad6,1", 10002},
        {"iPod5,1", 14}, {"AppleTV5,3", 0}, {"iPhone2,1", 3}, {"iPhone9,1", 10001}, {"iPad6,4", 30},
        {"iPad2,5", 15}, {"iPad3,3", 12}, {"iPad4,5", 20}, {"iPad5,4", 24}, {"iPod7,1", 10003}, {"x86_64", 0},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.generation, KemraGetDeviceGenerationOf(row.model)) << row.model;
    EXPECT_EQ(0, KemraGetDeviceGenerationOf(nullptr));
}

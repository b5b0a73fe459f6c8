/*
 * Checks the screen manager's defaults, its two-step resolution change, its cursor capture and its
 * orientation settings. One subclass adds just a size, so the base's own answers show through; the
 * other logs the virtual calls it receives as strings, which lets a test compare both their
 * arguments and their order. A resolution request is stored first and takes effect when
 * ApplyRequestedResolution passes it to SetResolutionImmediate. The last test runs the same path
 * on the headless screen, which takes the size for itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"

namespace
{
// The base's answers with every call that matters written down, and a fixed
// 640 x 480 screen.
class RecordingScreen : public ScreenManager
{
public:
    // This size is what a requested width or height of -1 resolves to in the tests below.
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        // std::to_string turns the bool into 0 or 1, so a logged windowed call at 800 x 480 reads
        // "immediate 800 480 0 0".
        calls.push_back("immediate " + std::to_string(width) + " " + std::to_string(height) + " " +
                        std::to_string(fullScreen) + " " + std::to_string(refreshRate));
        return true;
    }
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override
    {
        calls.push_back("request " + std::to_string(width) + " " + std::to_string(height) + " " +
                        std::to_string(fullScreen) + " " + std::to_string(refreshRate));
        // Passed on after logging, because the base stores the request; without this
        // ApplyRequestedResolution would have nothing to apply.
        ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    }
    int ShouldCaptureCursor(bool inside) override
    {
        calls.push_back(std::string("should-capture ") + (inside ? "1" : "0"));
        // The answer is set by the test, so capture can be checked for values other than the
        // base's 1.
        return captureAnswer;
    }
    void SetCursorCaptured(bool captured) override { calls.push_back(std::string("captured ") + (captured ? "1" : "0")); }
    bool IsCursorLocked() const override { return locked; }
    void SetCursorLocked(bool value) override
    {
        calls.push_back(std::string("locked ") + (value ? "1" : "0"));
        // Kept as well as logged, so that IsCursorLocked follows and later decisions in the same
        // call see the new state.
        locked = value;
    }
    void SetRequestedOrientation(int orientation) override
    {
        calls.push_back("orientation " + std::to_string(orientation));
        // The base keeps the requested value, which GetRequestedOrientation reads back.
        ScreenManager::SetRequestedOrientation(orientation);
    }

    // Entries stand in call order. Tests clear it after their setup calls so that a comparison
    // covers just the step being checked.
    std::vector<std::string> calls;
    int captureAnswer = 1;
    bool locked = false;

protected:
    void ReevaluateOrientation() override { calls.push_back("reevaluate"); }
};

class PlainScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 200; }
};

class ScreenManagerTests : public TextureFixture
{
};
} // namespace

TEST_F(ScreenManagerTests, TheBaseStartsWithTheFixedValuesAndAnswers)
{
    PlainScreen screen;
    // -1 in a field means that nothing is asked for it, so a fresh screen has no pending change.
    EXPECT_EQ(-1, screen.GetPendingResolution().width);
    EXPECT_EQ(-1, screen.GetPendingResolution().height);
    EXPECT_EQ(-1, screen.GetPendingResolution().fullScreen);
    EXPECT_EQ(-1, screen.GetPendingResolution().refreshRate);
    EXPECT_TRUE(screen.GetAllowCursorLock());
    EXPECT_FALSE(screen.GetPointerInsideScreen());
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_EQ(0, screen.GetAllowedOrientations());
    EXPECT_EQ(1, screen.GetScreenOrientation());
    EXPECT_EQ(0, screen.GetRequestedOrientation());
    // The base cannot change the resolution and says so, which is why RecordingScreen overrides
    // this call to report success.
    EXPECT_FALSE(screen.SetResolutionImmediate(10, 10, true, 60));
    EXPECT_TRUE(screen.GetResolutions().empty());
    const ScreenManager::Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(320, current.width);
    EXPECT_EQ(200, current.height);
    EXPECT_EQ(0, current.refreshRate);
    EXPECT_EQ(0, screen.GetMainDisplayResolution().refreshRate);
    EXPECT_EQ(1, screen.ShouldCaptureCursor(false));
    EXPECT_FALSE(screen.IsCursorLocked());
    EXPECT_TRUE(screen.GetShowCursor());
    EXPECT_EQ(-1, screen.GetSleepTimeout());
    EXPECT_TRUE(screen.IsFocused());
    EXPECT_EQ(0.0f, screen.GetDPI());
    EXPECT_FALSE(screen.IsStereoscopic());
    EXPECT_EQ(0, screen.GetTargetDisplay());
}

TEST_F(ScreenManagerTests, ARequestWaitsForTheFrameAndKeepsTheCurrentValuesWhereMinusOne)
{
    RecordingScreen screen;
    // With no request made, applying reports false and must not reach SetResolutionImmediate.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_TRUE(screen.calls.empty());
    screen.RequestResolution(800, -1, -1, -1);
    // Drops the "request" entry, leaving the log to show what applying does.
    screen.calls.clear();
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    // Height, windowed and the base's refresh rate of 0 are the current values.
    EXPECT_EQ(std::vector<std::string>{"immediate 800 480 0 0"}, screen.calls);
    // The first apply used up the request, so a second one does nothing and the log stays at one
    // entry.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_EQ(1u, screen.calls.size());

    struct Case
    {
        int fullScreen;
        const char* applied;
    };
    // Only 1 asks for full screen: 7 is applied as windowed, just like 0. The width and height of
    // -1 become 640 and 480 each time, while the refresh rate of 30 is passed through.
    const Case cases[] = {{1, "immediate 640 480 1 30"}, {0, "immediate 640 480 0 30"}, {7, "immediate 640 480 0 30"}};
    for (const Case& row : cases)
    {
        screen.RequestResolution(-1, -1, row.fullScreen, 30);
        screen.calls.clear();
        EXPECT_TRUE(screen.ApplyRequestedResolution());
        EXPECT_EQ(std::vector<std::string>{row.applied}, screen.calls) << row.fullScreen;
    }
}

TEST_F(ScreenManagerTests, ReapplyingRequestsTheResolvedValuesAndClearsNothing)
{
    RecordingScreen screen;
    screen.RequestResolution(1000, -1, -1, 50);
    screen.calls.clear();
    screen.ReapplyResolution();
    // The missing values are filled in before the request is made again: -1 for the height becomes
    // 480 and -1 for full screen becomes 0. It goes through the virtual RequestResolution, so it
    // is logged.
    EXPECT_EQ(std::vector<std::string>{"request 1000 480 0 50"}, screen.calls);
    EXPECT_EQ(1000, screen.GetPendingResolution().width);
    EXPECT_EQ(480, screen.GetPendingResolution().height);
    screen.calls.clear();
    // Still true, because reapplying leaves a request pending instead of using it up.
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(std::vector<std::string>{"immediate 1000 480 0 50"}, screen.calls);
}

TEST_F(ScreenManagerTests, ThePointerCapturesTheCursorOnlyWhenAllowedAndUnlocked)
{
    struct Case
    {
        int answer;
        bool locked;
        bool inside;
        const char* captured;
    };
    // Capture needs an answer of exactly 1 and an unlocked cursor, so 2 is treated like 0. The
    // pointer's position is not a condition in itself: the last row captures with the pointer
    // outside, because the position is merely handed to ShouldCaptureCursor, which decides.
    const Case cases[] = {
        {1, false, true, "captured 1"}, {1, true, true, "captured 0"}, {0, false, true, "captured 0"},
        {2, false, false, "captured 0"}, {1, false, false, "captured 1"},
    };
    for (const Case& row : cases)
    {
        RecordingScreen screen;
        screen.captureAnswer = row.answer;
        screen.locked = row.locked;
        screen.SetPointerInsideScreen(row.inside);
        EXPECT_EQ(row.inside, screen.GetPointerInsideScreen());
        // The question comes before the capture call, as its answer decides the value.
        const std::vector<std::string> expected = {std::string("should-capture ") + (row.inside ? "1" : "0"), row.captured};
        EXPECT_EQ(expected, screen.calls) << row.answer << " " << row.locked;
    }
}

TEST_F(ScreenManagerTests, PauseAndShutDownReleaseTheCursorInOrder)
{
    RecordingScreen pause;
    pause.ReleaseCursorForPause();
    // The pointer is treated as outside, but the default answer of 1 on an unlocked cursor still
    // gives "captured 1"; the unlock comes last.
    EXPECT_EQ((std::vector<std::string>{"should-capture 0", "captured 1", "locked 0"}), pause.calls);
    EXPECT_FALSE(pause.GetAllowCursorLock());

    RecordingScreen shutdown;
    shutdown.locked = true;
    shutdown.ReleaseCursorForShutdown();
    // The cursor is still locked when the question is answered, so the second capture call gets 0
    // even though the answer is 1. Unlocking first would turn it into "captured 1".
    EXPECT_EQ((std::vector<std::string>{"captured 1", "should-capture 0", "captured 0", "locked 0", "locked 0"}),
              shutdown.calls);
    EXPECT_FALSE(shutdown.GetPointerInsideScreen());

    RecordingScreen allow;
    allow.SetAllowCursorLock(true);
    // Allowing the lock changes the flag alone; it neither locks nor captures the cursor.
    EXPECT_TRUE(allow.calls.empty());
}

TEST_F(ScreenManagerTests, AutorotationBitsAndTheRotationEntry)
{
    RecordingScreen screen;
    screen.SetAllowedAutorotation(4, true);
    EXPECT_EQ(4, screen.GetAllowedOrientations());
    screen.SetAllowedAutorotation(4, false);
    EXPECT_EQ(0, screen.GetAllowedOrientations());
    // Clearing a bit asks for a new evaluation just as setting it does.
    EXPECT_EQ((std::vector<std::string>{"reevaluate", "reevaluate"}), screen.calls);

    // Flags portrait, upside down, landscape right, landscape left.
    const bool only[4][4] = {{true, false, false, false}, {false, true, false, false}, {false, false, true, false},
                             {false, false, false, true}};
    // The bits do not rise with the flags: the third flag, landscape right, gives 8 and the
    // fourth, landscape left, gives 4.
    const int bits[4] = {1, 2, 8, 4};
    for (int flag = 0; flag < 4; ++flag)
    {
        RecordingScreen mapped;
        mapped.SetAutorotationFromPlayerSettings(only[flag]);
        EXPECT_EQ(bits[flag], mapped.GetAllowedOrientations()) << flag;
    }
}

TEST_F(ScreenManagerTests, DefaultOrientationsMapToRequests)
{
    // Indexed by the settings value. The last two cross over: 2 requests orientation 4, and 3
    // requests orientation 3.
    const int requested[] = {1, 2, 4, 3};
    for (int value = 0; value < 4; ++value)
    {
        RecordingScreen screen;
        screen.SetDefaultOrientationFromPlayerSettings(value);
        EXPECT_EQ(std::vector<std::string>{"orientation " + std::to_string(requested[value])}, screen.calls);
    }
    // Values on either side of 0 to 3 are ignored, so no request is made and the stored
    // orientation stays at 0.
    for (int value : {-1, 4, 9})
    {
        RecordingScreen screen;
        screen.SetDefaultOrientationFromPlayerSettings(value);
        EXPECT_TRUE(screen.calls.empty()) << value;
        EXPECT_EQ(0, screen.GetRequestedOrientation());
    }
}

TEST_F(ScreenManagerTests, TheLowerResolutionBlitTextureIsMadeOnce)
{
    PlainScreen screen;
    LowerResBlitTexture* first = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, first);
    // The second call must return the texture made by the first instead of a new one.
    EXPECT_EQ(first, screen.GetLowerResBlitTexture());
    EXPECT_EQ(61, first->GetHideFlags());
    EXPECT_EQ(kMemBaseObject, first->GetMemoryLabel());
    EXPECT_LT(first->GetInstanceID(), 0);
    // The texture is registered under its negative ID, so a lookup by ID finds this very object.
    EXPECT_EQ(first, Object::IDToPointer(first->GetInstanceID()));
}

TEST_F(ScreenManagerTests, TheHeadlessScreenTakesPositiveSizes)
{
    HeadlessScreenManager screen;
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_EQ(60, screen.GetCurrentResolution().refreshRate);
    screen.RequestResolution(300, 200, 0, -1);
    // The request alone changes nothing: the default width stays until it is applied.
    EXPECT_EQ(ScreenManager::kDefaultWidth, screen.GetWidth());
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(300, screen.GetWidth());
    EXPECT_EQ(200, screen.GetHeight());
    EXPECT_FALSE(screen.IsFullScreen());
    // A width of 0 is refused as a whole, so the earlier 300 is still there afterwards.
    EXPECT_FALSE(screen.SetResolutionImmediate(0, 10, true, 60));
    EXPECT_EQ(300, screen.GetWidth());
}

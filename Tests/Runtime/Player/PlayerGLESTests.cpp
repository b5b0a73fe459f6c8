// A program of its own: the engine starts through the shell's entries on
// built player data, on the OpenGL ES device over Mesa's headless surface.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
TemporaryFolder s_Data;

void StartEngine(const char* program)
{
    // Not in batch mode: the frames render and present.
    const char* argv[] = {program};
    KemraSetupCommandLine(1, argv);
    KemraInitEngineNoGraphics(s_Data.Path().c_str());
    KemraInitEngineGraphics();
}

// The start-up entries end the process on failure: that case runs in a death test's child.
void StartWithoutSurface()
{
    dup2(2, 1);
    HeadlessGLSurface::SetCreateFailsForTesting(true);
    StartEngine("test_player_gles");
    _exit(0);
}
}

TEST(PlayerGLESTests, WithoutASurfaceTheDeviceFailsAndStartUpEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BuildPlayerDataFixture(s_Data.Path());
    EXPECT_EXIT(StartWithoutSurface(), testing::ExitedWithCode(1), "   gfx device intialization failed\n$");
}

TEST(PlayerGLESTests, ThreeFramesClearTheBackBufferAndReachTheShellWithTheDevicesCounts)
{
    BuildPlayerDataFixture(s_Data.Path(), "--graphics-apis 11,8");
    StartEngine("test_player_gles");
    KemraLoadFirstLevel();
    GfxDevice& device = GetGfxDevice();
    ASSERT_EQ(kGfxRendererOpenGLES3x, device.GetRenderer());
    EXPECT_EQ(3, KemraGetChosenRenderingAPI());
    EXPECT_EQ(2, GetGraphicsCaps().gles.apiLevel);
    EXPECT_EQ("llvmpipe", std::string(GetGraphicsCaps().rendererString.c_str()).substr(0, 8));

    const int presentsBefore = KemraGetPresentCount();
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(0, KemraPlayerLoop());
    EXPECT_EQ(presentsBefore + 3, KemraGetPresentCount());
    // A frame without cameras changes the render target once (to the back buffer) and draws nothing.
    const KemraFrameStats last = KemraGetLastFrameStats();
    EXPECT_EQ(0, last.deviceCounts[0]);
    EXPECT_GE(last.deviceCounts[5], 1);
    // The record carries what the device counted in the frame.
    GfxDeviceStats::FrameCounters& frame = device.GetFrameStats().m_Frame;
    frame.drawCalls = 7;
    frame.primitives = 11;
    frame.vertices = 33;
    frame.drawBufferCalls = 5;
    const int presents = KemraGetPresentCount();
    PresentPlayerFrame();
    EXPECT_EQ(presents + 1, KemraGetPresentCount());
    int32_t counts[8] = {};
    FillDeviceFrameCounts(device.GetFrameStats(), counts);
    const KemraFrameStats presented = KemraGetLastFrameStats();
    EXPECT_EQ(7, presented.deviceCounts[0]);
    EXPECT_EQ(11, presented.deviceCounts[1]);
    EXPECT_EQ(33, presented.deviceCounts[2]);
    EXPECT_EQ(5, presented.deviceCounts[3]);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(counts[i], presented.deviceCounts[i]) << i;
    // The player's timing fills the rest: the stages' sum, the present's
    // clock, the frame number, the target rate and the screen.
    uint64_t stages = 0;
    for (int i = 0; i < 7; ++i)
        stages += presented.timings[i];
    EXPECT_EQ(stages, presented.timings[7]);
    EXPECT_GT(presented.timings[8], last.timings[8]);
    EXPECT_GE(presented.counts[1], 3);
    EXPECT_EQ(KemraGetTargetFrameRate(), presented.moreCounts[0]);
    EXPECT_EQ(GetScreenManager().GetWidth(), presented.moreCounts[1]);
    EXPECT_EQ(GetScreenManager().GetHeight(), presented.moreCounts[2]);
    EXPECT_GT(presented.secondValue, 0u);

    // The surface has the headless screen's size until the shell reports a view.
    const int width = ScreenManager::kDefaultWidth;
    const int height = ScreenManager::kDefaultHeight;
    ASSERT_EQ(width, device.GetBackBufferColorSurface()->width);
    ASSERT_EQ(height, device.GetBackBufferColorSurface()->height);
    std::vector<ColorRGBA32> pixels(size_t(width) * height, ColorRGBA32(1, 2, 3, 4));
    ASSERT_TRUE(device.ReadPixels(0, 0, width, height, pixels.data()));
    size_t cleared = 0;
    for (const ColorRGBA32& pixel : pixels)
        cleared += pixel.r == 0 && pixel.g == 0 && pixel.b == 0 && pixel.a == 255 ? 1 : 0;
    EXPECT_EQ(pixels.size(), cleared);
    KemraCleanupEngine();
}

TEST(PlayerGLESTests, TheBuildsGraphicsAPIsEightStartTheOpenGLES2Level)
{
    BuildPlayerDataFixture(s_Data.Path(), "--graphics-apis 8");
    StartEngine("test_player_gles");
    ASSERT_EQ(kGfxRendererOpenGLES20, GetGfxDevice().GetRenderer());
    EXPECT_EQ(2, KemraGetChosenRenderingAPI());
    EXPECT_EQ(1, GetGraphicsCaps().gles.apiLevel);
    EXPECT_EQ(1, GetGfxDeviceLevel());
    KemraCleanupEngine();
}

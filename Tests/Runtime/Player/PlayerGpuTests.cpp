// A program of its own: the start-up entries end the process, so each case
// runs in a death test's child.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice* s_Device = nullptr;

GfxDevice* MakeWeakDevice(int)
{
    s_Device = new RecordingGfxDevice(kGfxRendererOpenGLES20);
    // An OpenGL ES 2 device whose driver reports only 1.1.
    GetGraphicsCaps().rendererString = "Weak";
    GetGraphicsCaps().gles.apiLevel = 1;
    GetGraphicsCaps().gles.majorVersion = 1;
    GetGraphicsCaps().gles.minorVersion = 1;
    return s_Device;
}

GfxDevice* MakeNoDevice(int)
{
    return nullptr;
}

// The entries print to standard output; death tests read standard error.
void StartUp(const std::string& bundle, KemraGfxDeviceFactory factory)
{
    dup2(2, 1);
    const char* argv[] = {"test_player_gpu"};
    KemraSetupCommandLine(1, argv);
    KemraSetGfxDeviceFactory(factory);
    KemraInitEngineNoGraphics(bundle.c_str());
    KemraInitEngineGraphics();
    _exit(0);
}
}

TEST(PlayerGpuTests, ADeviceBelowTheRequirementEndsTheSecondHalf)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    EXPECT_EXIT(StartUp(folder.Path(), MakeWeakDevice), testing::ExitedWithCode(1),
        "PlayerInitEngineGraphics: GPU not supported; OpenGL ES 2.0 is required. Your GPU \\(Weak\\) or OpenGL ES "
        "drivers only supports OpenGL 1.1\n"
        "   gfx intialization failed\n");
}

TEST(PlayerGpuTests, NoDeviceEndsStartUpBeforeTheSecondHalf)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    EXPECT_EXIT(StartUp(folder.Path(), MakeNoDevice), testing::ExitedWithCode(1), "^   gfx device intialization failed\n$");
}

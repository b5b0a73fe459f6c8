#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model and the headless screen (1024 × 768), once for the
// program: cameras are components on game objects that draw to the screen.
class CameraStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        InitScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        StopObjectModel();
    }
};
}

testing::Environment* const s_CameraStartup = testing::AddGlobalTestEnvironment(new CameraStartup());

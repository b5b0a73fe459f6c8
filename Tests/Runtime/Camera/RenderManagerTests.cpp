/*
 * Checks how the render manager files cameras into its on-screen and off-screen lists, with IDs
 * turning a list into instance IDs for comparison. Cameras are listed by depth, and a target
 * texture decides which of the two lists holds a camera. Changes made while rendering is flagged
 * are queued, and land through ApplyPendingCameraChanges or RenderOffscreenCameras once the flag
 * is cleared.
 */
#include <gtest/gtest.h>

#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
std::vector<int32_t> IDs(const RenderManager::CameraContainer& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}
}

class RenderManagerTests : public CameraFixture
{
};

TEST_F(RenderManagerTests, CamerasOfEqualDepthKeepTheirOrder)
{
    Camera& first = MakeCamera("First", Vector3f(0, 0, 0), 0.0f);
    Camera& deep = MakeCamera("Deep", Vector3f(0, 0, 0), 1.0f);
    Camera& second = MakeCamera("Second", Vector3f(0, 0, 0), 0.0f);
    // Made with depths 0, 1, 0, the cameras list as First, Second, Deep: a later camera goes after
    // those of equal depth and before a greater one.
    EXPECT_EQ((std::vector<int32_t>{first.GetInstanceID(), second.GetInstanceID(), deep.GetInstanceID()}),
        IDs(GetRenderManager().GetOnscreenCameras()));
}

TEST_F(RenderManagerTests, ChangesWhileRenderingWaitForTheEndOfThePass)
{
    RenderManager& manager = GetRenderManager();
    Camera& staying = MakeCamera("Staying");
    Camera& leaving = MakeCamera("Leaving", Vector3f(0, 0, 0), 2.0f);
    manager.SetRendering(true);
    Camera& joining = MakeCamera("Joining", Vector3f(0, 0, 0), 1.0f);
    // Away and back before the pass ends: listed once, at its depth.
    leaving.SetEnabled(false);
    leaving.SetEnabled(true);
    staying.SetEnabled(false);
    // Still the membership from before the pass: Joining is missing and the disabled Staying
    // remains.
    EXPECT_EQ((std::vector<int32_t>{staying.GetInstanceID(), leaving.GetInstanceID()}), IDs(manager.GetOnscreenCameras()));
    manager.SetRendering(false);
    manager.ApplyPendingCameraChanges();
    EXPECT_EQ((std::vector<int32_t>{joining.GetInstanceID(), leaving.GetInstanceID()}), IDs(manager.GetOnscreenCameras()));
}

TEST_F(RenderManagerTests, ATargetTextureMovesACameraOffScreen)
{
    RenderManager& manager = GetRenderManager();
    Camera& camera = MakeCamera("Mirror");
    camera.SetTargetTexture(&MakeTexture(16, 16));
    EXPECT_TRUE(IDs(manager.GetOnscreenCameras()).empty());
    EXPECT_EQ((std::vector<int32_t>{camera.GetInstanceID()}), IDs(manager.GetOffscreenCameras()));
    camera.SetTargetTexture(nullptr);
    EXPECT_TRUE(IDs(manager.GetOffscreenCameras()).empty());
    EXPECT_EQ((std::vector<int32_t>{camera.GetInstanceID()}), IDs(manager.GetOnscreenCameras()));
}

TEST_F(RenderManagerTests, TheRenderPassesApplyWhatWasQueued)
{
    RenderManager& manager = GetRenderManager();
    manager.SetRendering(true);
    Camera& camera = MakeCamera("Late");
    manager.SetRendering(false);
    // Clearing the flag does not apply the queue by itself; the off-screen pass below does.
    EXPECT_TRUE(IDs(manager.GetOnscreenCameras()).empty());
    manager.RenderOffscreenCameras();
    EXPECT_EQ((std::vector<int32_t>{camera.GetInstanceID()}), IDs(manager.GetOnscreenCameras()));
}

// The rendering paths a camera gets on the OpenGL ES 3 device through Mesa:
// the device's capabilities allow legacy deferred lighting, and deferred
// shading only when a test run asks for it. The capabilities are printed when
// a path is refused, so a host whose driver lacks one shows which.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
class RenderingPathGLESMesa : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }
};
}

TEST_F(RenderingPathGLESMesa, LegacyDeferredIsAllowedAndDeferredShadingIsNot)
{
    StartDevice(3);
    // The fixture makes the device itself; the player's device set-up then
    // derives the path capabilities.
    GraphicsCaps& caps = GetGraphicsCaps();
    FinishGraphicsCaps(caps);
    Camera* camera = NewCameraTestObject<Camera>();
    camera->SetAspect(1.0f);
    camera->SetRenderingPath(2);
    EXPECT_EQ(2, camera->CalculateRenderingPath())
        << "shader level " << caps.shaderCaps << ", render textures " << caps.hasRenderToTexture
        << ", depth format (1) " << caps.supportsRenderTextureFormat[1] << ", depth-stencil "
        << caps.hasDepthStencilAttachment << ", two-sided stencil " << caps.hasTwoSidedStencil << ", legacy deferred allowed " << caps.hasPrePassRenderLoop;
    camera->SetRenderingPath(3);
    EXPECT_FALSE(caps.hasDeferredShading);
    EXPECT_EQ(1, camera->CalculateRenderingPath());
    DeleteObject(camera);
}

TEST_F(RenderingPathGLESMesa, DeferredShadingIsAllowedWhenATestRunAsksForIt)
{
    StartDevice(3);
    GraphicsCaps& caps = GetGraphicsCaps();
    for (const char* setting : {"1", "0"})
    {
        setenv("KEMRA_DEFERRED_SHADING", setting, 1);
        FinishGraphicsCaps(caps);
        const bool asked = setting[0] == '1';
        EXPECT_EQ(asked, caps.hasDeferredShading)
            << "legacy deferred allowed " << caps.hasPrePassRenderLoop << ", colour targets " << caps.maxMRTs;
        Camera* camera = NewCameraTestObject<Camera>();
        camera->SetAspect(1.0f);
        camera->SetRenderingPath(3);
        EXPECT_EQ(asked ? 3 : 1, camera->CalculateRenderingPath());
        DeleteObject(camera);
    }
    unsetenv("KEMRA_DEFERRED_SHADING");
    FinishGraphicsCaps(caps);
    EXPECT_FALSE(caps.hasDeferredShading);
}

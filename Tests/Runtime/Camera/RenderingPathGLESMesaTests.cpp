// The rendering paths a camera gets on the OpenGL ES 3 device through Mesa:
// the device's capabilities allow legacy deferred lighting, never deferred
// shading. The capabilities are printed when the legacy path is refused, so a
// host whose driver lacks one shows which.
#include <gtest/gtest.h>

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

// Command buffers on the OpenGL ES device through Mesa: what they clear lands
// in the GL storage of the textures they name, and the target active before
// them is active again after.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Runtime/Graphics/RenderTextureMaking.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// Every pixel of RGBA rows equals `rgba`.
bool AllPixelsAre(const std::vector<uint8_t>& pixels, const uint8_t (&rgba)[4])
{
    // Steps by whole pixels and reads four bytes each time, so the size must be a multiple of
    // four.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        if (pixels[i] != rgba[0] || pixels[i + 1] != rgba[1] || pixels[i + 2] != rgba[2] || pixels[i + 3] != rgba[3])
            return false;
    }
    // An empty readback counts as a failure; otherwise the loop would pass without having looked
    // at a single pixel.
    return !pixels.empty();
}

// Gives each test a started device inside an open frame, with its own surface registry and
// temporary pool, and owns the textures that Make creates.
class CommandBufferGLESMesa : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        StartDevice(3);
        CreateRenderSurfaceRegistry();
        TemporaryRenderTexturePool::Create();
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        {
            // Nothing may stay active once the textures are deleted. The pool and the textures go
            // while the device still exists, because the base class's TearDown comes last.
            RenderTexture::SetActive(nullptr);
            TemporaryRenderTexturePool::Get()->ReleaseAll();
            TemporaryRenderTexturePool::Destroy();
            for (RenderTexture* texture : m_Textures)
                DeleteObject(texture);
            m_Textures.clear();
            m_Device->EndFrame();
        }
        GLESDeviceFixture::TearDown();
    }
    RenderTexture* Make(int width, int height)
    {
        RenderTexture* texture = MakeAwokenRenderTexture(width, height, 0, 2);
        m_Textures.push_back(texture);
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    std::vector<RenderTexture*> m_Textures;
};

// A buffer clears a texture and a temporary of its own red and green; the
// texture that was active keeps its blue and is active again.
TEST_F(CommandBufferGLESMesa, ClearsLandInTheNamedTexturesAndTheTargetIsRestored)
{
    // The three textures are 16, 8 and 4 pixels wide, so a mix-up shows in their sizes as well as
    // in their colours.
    RenderTexture* before = Make(16, 16);
    RenderTexture* named = Make(8, 8);
    RenderTexture::SetActive(before);
    const float blue[4] = {0, 0, 1, 1};
    // Blue goes in before the buffer runs, so a red or green clear that lands in the wrong target
    // would be visible.
    m_Device->Clear(7, blue, 1.0f, 0);

    const int temporaryName = FastPropertyName::IDFromName("_CommandBufferGreen");
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    RenderingCommandBuffer buffer;
    buffer.SetName("Mesa clears");
    buffer.RecordSetRenderTarget(RenderTargetRef::Texture(named->GetInstanceID()));
    buffer.RecordClearRenderTarget(true, true, red);
    buffer.RecordGetTemporaryRT(temporaryName, 4, 4, 24);
    buffer.RecordSetRenderTarget(RenderTargetRef::Temporary(temporaryName));
    buffer.RecordClearRenderTarget(true, true, green);
    ShaderPassContext context;
    buffer.Execute(context);

    EXPECT_EQ(before, RenderTexture::GetActive());
    // An assertion, because the next lines use temporary 0.
    ASSERT_EQ(1u, buffer.GetTemporaryCount());
    RenderTexture* temporary = buffer.GetTemporaryTexture(0);
    ASSERT_NE(nullptr, temporary);
    EXPECT_EQ(4, temporary->GetWidth());
    EXPECT_TRUE(AllPixelsAre(ReadGLTextureLevel(named->GetTextureID(), 0, 8, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(AllPixelsAre(ReadGLTextureLevel(temporary->GetTextureID(), 0, 4, 4), {0, 255, 0, 255}));
    EXPECT_TRUE(AllPixelsAre(ReadGLTextureLevel(before->GetTextureID(), 0, 16, 16), {0, 0, 255, 255}));
    // The temporary outlives Execute, which lets its pixels be read above; ReleaseTemporaries is
    // what hands it back, lowering the count by one.
    const size_t inUse = TemporaryRenderTexturePool::Get()->GetInUseCount();
    buffer.ReleaseTemporaries();
    EXPECT_EQ(inUse - 1, TemporaryRenderTexturePool::Get()->GetInUseCount());
}
} // namespace

/*
 * Checks the reference counting of textures, command buffers and drawables, and what a commit does
 * with the presents recorded before it. The live counts belong to the whole process, so each test
 * releases what it creates before expecting zero. The drawable is a counting stub on the test's
 * stack, so the buffer must have let go of it before the test returns.
 */
#include <gtest/gtest.h>

#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
class CountingDrawable : public MTLDrawable
{
public:
    void Retain() override { ++references; }
    void Release() override { --references; }
    void Present() override { ++presents; }
    // Starts at 1 for the test's own hold, so 2 means that the buffer holds it as well.
    int references = 1;
    int presents = 0;
};

TEST(MTLTextureTests, TexturesKeepTheirDescriptorLabelAndReferences)
{
    MTLTextureDescriptor descriptor = MTLTextureDescriptor::Texture2D(kMTLPixelFormatBGRA8Unorm_sRGB, 64, 16, true);
    // The chain halves the larger side down to 1: 64, 32, 16, 8, 4, 2, 1 makes 7 levels.
    EXPECT_EQ(7, descriptor.mipmapLevelCount);
    descriptor.textureType = kMTLTextureType2DMultisample;
    descriptor.sampleCount = 4;
    MTLTexture* texture = MTLTexture::Create(descriptor);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(1, MTLTexture::GetLiveCount());
    EXPECT_EQ(81, texture->GetPixelFormat());
    EXPECT_EQ(4, texture->GetSampleCount());
    texture->SetLabel("targetAAColorRT");
    EXPECT_EQ("targetAAColorRT", texture->GetLabel());
    texture->Retain();
    EXPECT_EQ(2, texture->GetRetainCount());
    texture->Release();
    // The first release undoes the Retain, this one drops the reference from Create; the texture
    // must not be touched afterwards.
    texture->Release();
    EXPECT_EQ(0, MTLTexture::GetLiveCount());
    // A width of 0 yields no texture.
    EXPECT_EQ(nullptr, MTLTexture::Create(MTLTextureDescriptor::Texture2D(80, 0, 4, false)));
}

TEST(MTLTextureTests, ACommittedBufferPresentsWhatItWasToldOnce)
{
    MTLCommandQueue* queue = new MTLCommandQueue();
    MTLCommandBuffer* buffer = queue->CommandBuffer();
    EXPECT_EQ(1, queue->GetCommandBufferCount());
    CountingDrawable drawable;
    buffer->PresentDrawable(&drawable);
    buffer->PresentDrawable(nullptr);
    // One retain for the real drawable and none for the null one, which is ignored.
    EXPECT_EQ(2, drawable.references);
    EXPECT_EQ(0, drawable.presents);
    buffer->Commit();
    // A second commit changes nothing: presents stays at 1 below.
    buffer->Commit();
    EXPECT_TRUE(buffer->IsCommitted());
    EXPECT_EQ(1, drawable.presents);
    // Nothing more is recorded after the commit.
    buffer->PresentDrawable(&drawable);
    EXPECT_EQ(1u, buffer->GetPresentedDrawables().size());
    buffer->Release();
    // The completion thread holds a committed buffer until it completed it.
    MTLWaitForCompletionIdle();
    EXPECT_EQ(1, drawable.references);
    queue->Release();
    EXPECT_EQ(0, MTLCommandQueue::GetLiveCount());
}
} // namespace

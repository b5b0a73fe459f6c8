/*
 * Checks the recording Metal layer itself: what it stores in host memory, which calls it notes and
 * when it completes work. Texture and buffer contents can be read directly, so uploads, clears and
 * resolves are compared byte by byte without a GPU. Encoders keep a list of their calls, and
 * refused calls add to a process-wide message list that the fixture clears. Command buffers
 * complete on a thread of their own, which a test can hold back and release step by step. Objects
 * are released by hand, and the fixture lifts any hold before it lets go of the queue and device.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
class MTLRecordingLayerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MTLClearValidationMessages();
        device = MTLCreateSystemDefaultDeviceObject();
        ASSERT_NE(nullptr, device);
        queue = device->NewCommandQueue();
    }
    void TearDown() override
    {
        // A test that stops early may leave completion held, which would keep its command buffers
        // and what they use alive.
        MTLHoldCompletion(false);
        MTLWaitForCompletionIdle();
        MTLRelease(queue);
        MTLRelease(device);
    }
    // Overrides the level count and type after the plain 2D setup, so no mip chain is worked out
    // from the size. The caller owns the texture and must release it.
    MTLTexture* NewTexture(int format, int width, int height, int levels = 1, int type = kMTLTextureType2D)
    {
        MTLTextureDescriptor descriptor = MTLTextureDescriptor::Texture2D(format, width, height, false);
        descriptor.mipmapLevelCount = levels;
        descriptor.textureType = type;
        return device->NewTexture(descriptor);
    }
    MTLDevice* device = nullptr;
    MTLCommandQueue* queue = nullptr;
};

TEST_F(MTLRecordingLayerTests, TheDeviceAnswersItsNameSampleCountsAndSelectorsAsSet)
{
    EXPECT_EQ("Recording Metal device", device->GetName());
    EXPECT_TRUE(device->SupportsTextureSampleCount(4));
    EXPECT_FALSE(device->SupportsTextureSampleCount(8));
    // Replaces the set of supported counts, which lets a test imitate a different device.
    device->SetSupportedSampleCounts({2, 4, 8});
    EXPECT_TRUE(device->SupportsTextureSampleCount(8));
    EXPECT_TRUE(device->RespondsToSelector("supportsTextureSampleCount:"));
    device->SetRespondsToSelector("supportsTextureSampleCount:", false);
    EXPECT_FALSE(device->RespondsToSelector("supportsTextureSampleCount:"));
}

// Lookup needs the right bundle path as well as the name; a null path finds nothing.
TEST_F(MTLRecordingLayerTests, ClassesAreFoundByNameInTheBundleUnlessHidden)
{
    EXPECT_NE(nullptr, MTLClassNamed(kMetalFrameworkPath, "MTLVertexDescriptor"));
    EXPECT_EQ(nullptr, MTLClassNamed(nullptr, "MTLVertexDescriptor"));
    EXPECT_EQ(nullptr, MTLClassNamed(kMetalFrameworkPath, "MTLNoSuchDescriptor"));
    MTLHideClassForTesting("MTLVertexDescriptor", true);
    EXPECT_EQ(nullptr, MTLClassNamed(kMetalFrameworkPath, "MTLVertexDescriptor"));
    // Hiding applies beyond this test's own objects, so it must be undone here or later lookups
    // would fail.
    MTLHideClassForTesting("MTLVertexDescriptor", false);
    EXPECT_NE(nullptr, MTLClassNamed(kMetalFrameworkPath, "MTLVertexDescriptor"));
}

TEST_F(MTLRecordingLayerTests, BuffersLiveInHostMemoryAlignedWithTheirBytes)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    MTLBuffer* buffer = device->NewBuffer(bytes, sizeof(bytes));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(5u, buffer->Length());
    // The alignment of 16 concerns the address only; the length stays at the 5 bytes asked for.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer->Contents()) % 16);
    EXPECT_EQ(0, std::memcmp(bytes, buffer->Contents(), 5));
    buffer->SetLabel("ConstBuffer_1");
    EXPECT_EQ("ConstBuffer_1", buffer->Label());
    MTLBuffer* zeroed = device->NewBuffer(64);
    // Checks the last of the 64 bytes, since a buffer made without data must be zeroed to its end.
    EXPECT_EQ(0, static_cast<uint8_t*>(zeroed->Contents())[63]);
    // A length of zero gives no buffer, so callers must be ready for null.
    EXPECT_EQ(nullptr, device->NewBuffer(0));
    // Compares against a count taken here, so buffers owned elsewhere do not matter.
    const int live = MTLBuffer::GetLiveCount();
    MTLRelease(buffer);
    MTLRelease(zeroed);
    EXPECT_EQ(live - 2, MTLBuffer::GetLiveCount());
}

// Writes and reads the smaller mip level, so mixing up level sizes would show.
TEST_F(MTLRecordingLayerTests, LevelsRoundTripForRGBA8HalfFloatAndPVRTC)
{
    struct Case
    {
        int format;
        int texelBytes;
    };
    for (const Case& c : {Case{kMTLPixelFormatRGBA8Unorm, 4}, Case{kMTLPixelFormatRGBA16Float, 8}})
    {
        SCOPED_TRACE(c.format);
        // Level 1 of an 8 x 4 texture is 4 x 2, so a row takes 16 bytes in RGBA8 and 32 in half
        // float.
        MTLTexture* texture = NewTexture(c.format, 8, 4, 2);
        std::vector<uint8_t> level1(size_t(4 * 2 * c.texelBytes));
        for (size_t i = 0; i < level1.size(); ++i)
            level1[i] = uint8_t(i * 7 + 1);
        ASSERT_TRUE(texture->ReplaceRegion({0, 0, 0, 4, 2, 1}, 1, level1.data(), size_t(4 * c.texelBytes)));
        std::vector<uint8_t> back(level1.size());
        ASSERT_TRUE(texture->GetBytes(back.data(), size_t(4 * c.texelBytes), 0, {0, 0, 0, 4, 2, 1}, 1, 0));
        EXPECT_EQ(level1, back);
        // A sub-rectangle lands where it was put and reads back alone.
        const std::vector<uint8_t> texel(size_t(c.texelBytes), 0xAB);
        // The region is the last texel of the level and a single row high, so a row length of 0 is
        // accepted.
        ASSERT_TRUE(texture->ReplaceRegion({3, 1, 0, 1, 1, 1}, 1, texel.data(), 0));
        std::vector<uint8_t> one(size_t(c.texelBytes));
        ASSERT_TRUE(texture->GetBytes(one.data(), 0, 0, {3, 1, 0, 1, 1, 1}, 1, 0));
        EXPECT_EQ(texel, one);
        MTLRelease(texture);
    }
    // PVRTC 4 bits: the layer sizes levels itself, at least 2 x 2 blocks of 8 bytes.
    MTLTexture* pvrtc = NewTexture(166, 16, 16, 5);
    // 16 x 16 texels at 4 bits make 128 bytes. Level 2 is 4 x 4, a single block, yet the minimum
    // of 2 x 2 blocks gives 4 x 8 = 32, and the 1 x 1 level 4 gets the same.
    EXPECT_EQ(128u, pvrtc->GetLevelSize(0));
    EXPECT_EQ(32u, pvrtc->GetLevelSize(2));
    EXPECT_EQ(32u, pvrtc->GetLevelSize(4));
    std::vector<uint8_t> level4(32);
    for (size_t i = 0; i < level4.size(); ++i)
        level4[i] = uint8_t(200 - i);
    // The region names one texel, but the layer takes all 32 bytes of the level, and the row and
    // image lengths can be 0.
    ASSERT_TRUE(pvrtc->ReplaceRegion({0, 0, 0, 1, 1, 1}, 4, 0, level4.data(), 0, 0));
    EXPECT_EQ(level4, pvrtc->GetLevelStorage(4, 0));
    MTLRelease(pvrtc);
}

// The three calls fail for different reasons: 8 x 8 does not fit level 1, which is 4 x 4; level 2
// does not exist in a texture of two levels; and slice 1 does not exist in a plain 2D texture.
TEST_F(MTLRecordingLayerTests, ARegionOutsideTheLevelIsRefusedWithAValidationMessage)
{
    MTLTexture* texture = NewTexture(kMTLPixelFormatRGBA8Unorm, 8, 8, 2);
    texture->SetLabel("probe");
    const std::vector<uint8_t> bytes(8 * 8 * 4, 1);
    EXPECT_FALSE(texture->ReplaceRegion({0, 0, 0, 8, 8, 1}, 1, bytes.data(), 32));
    EXPECT_FALSE(texture->ReplaceRegion({0, 0, 0, 4, 4, 1}, 2, bytes.data(), 16));
    EXPECT_FALSE(texture->ReplaceRegion({0, 0, 0, 4, 4, 1}, 0, 1, bytes.data(), 16, 0));
    // The source bytes are all 1, so a zero shows that the refused call wrote nothing.
    EXPECT_EQ(0, texture->GetLevelStorage(1, 0)[0]);
    const std::vector<std::string> messages = MTLGetValidationMessages();
    ASSERT_EQ(3u, messages.size());
    // A message names both the call and the texture's label, which is how a caller finds the
    // culprit.
    EXPECT_NE(std::string::npos, messages[0].find("replaceRegion"));
    EXPECT_NE(std::string::npos, messages[0].find("probe"));
    MTLRelease(texture);
}

// A clear is carried out when the encoder is created, so storage is inspected before any draw and
// before encoding ends.
TEST_F(MTLRecordingLayerTests, ClearLoadActionsFillTheirAttachments)
{
    struct Case
    {
        int format;
        std::vector<uint8_t> texel;
    };
    const float half = 0.5f;
    std::vector<uint8_t> floatTexel(16);
    for (int i = 0; i < 4; ++i)
        std::memcpy(floatTexel.data() + 4 * i, &half, 4);
    // 0.5 as a half is 0x3800.
    const std::vector<uint8_t> halfTexel = {0x00, 0x38, 0x00, 0x38, 0x00, 0x38, 0x00, 0x38};
    // For the 8-bit formats 0.5 x 255 = 127.5 is stored as 128. BGRA swaps the first and third
    // bytes, and the sRGB variants hold the same bytes as the linear ones, with no curve applied.
    const Case cases[] = {
        {kMTLPixelFormatRGBA8Unorm, {255, 128, 0, 255}},
        {kMTLPixelFormatRGBA8Unorm_sRGB, {255, 128, 0, 255}},
        {kMTLPixelFormatBGRA8Unorm, {0, 128, 255, 255}},
        {kMTLPixelFormatBGRA8Unorm_sRGB, {0, 128, 255, 255}},
        {kMTLPixelFormatRGBA16Float, halfTexel},
        {kMTLPixelFormatRGBA32Float, floatTexel},
    };
    MTLCommandBuffer* buffer = queue->CommandBuffer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        MTLTexture* texture = NewTexture(c.format, 4, 2);
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        pass.colorAttachments[0].loadAction = kMTLLoadActionClear;
        const bool floats = c.format == kMTLPixelFormatRGBA16Float || c.format == kMTLPixelFormatRGBA32Float;
        // Float formats get 0.5 in each channel; the others get 1, 0.5, 0, 1, whose unequal red
        // and blue expose a wrong channel order.
        const double color[4] = {floats ? 0.5 : 1.0, floats ? 0.5 : 0.5, floats ? 0.5 : 0.0, floats ? 0.5 : 1.0};
        std::memcpy(pass.colorAttachments[0].clearColor, color, sizeof(color));
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
        // A reference into the texture, so the texture must not be released before the loop is
        // done.
        const std::vector<uint8_t>& storage = texture->GetLevelStorage(0, 0);
        for (size_t offset = 0; offset < storage.size(); offset += c.texel.size())
            ASSERT_EQ(c.texel,
                std::vector<uint8_t>(storage.begin() + long(offset), storage.begin() + long(offset + c.texel.size())));
        encoder->EndEncoding();
        MTLRelease(encoder);
        MTLRelease(texture);
    }
    MTLTexture* depth = NewTexture(kMTLPixelFormatDepth32Float, 2, 2);
    MTLTexture* stencil = NewTexture(kMTLPixelFormatStencil8, 2, 2);
    MTLRenderPassDescriptor pass;
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = kMTLLoadActionClear;
    pass.depthAttachment.clearDepth = 0.25;
    pass.stencilAttachment.texture = stencil;
    pass.stencilAttachment.loadAction = kMTLLoadActionClear;
    pass.stencilAttachment.clearStencil = 7;
    MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
    float value = 0.0f;
    // Byte 12 is where the fourth and last depth value of the 2 x 2 texture starts, so the clear
    // must have covered the whole level.
    std::memcpy(&value, depth->GetLevelStorage(0, 0).data() + 12, 4);
    EXPECT_EQ(0.25f, value);
    EXPECT_EQ(7, stencil->GetLevelStorage(0, 0)[3]);
    encoder->EndEncoding();
    MTLRelease(encoder);
    MTLRelease(depth);
    MTLRelease(stencil);
    MTLRelease(buffer);
}

// The resolve happens when encoding ends, not when the pass begins or the buffer is committed.
TEST_F(MTLRecordingLayerTests, AResolveCopiesTheOneValuePerPixelOfAMultisampleTexture)
{
    MTLTextureDescriptor descriptor = MTLTextureDescriptor::Texture2D(kMTLPixelFormatRGBA8Unorm, 2, 2, false);
    descriptor.textureType = kMTLTextureType2DMultisample;
    descriptor.sampleCount = 4;
    MTLTexture* msaa = device->NewTexture(descriptor);
    MTLTexture* resolve = NewTexture(kMTLPixelFormatRGBA8Unorm, 2, 2);
    MTLCommandBuffer* buffer = queue->CommandBuffer();
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    pass.colorAttachments[0].loadAction = kMTLLoadActionClear;
    pass.colorAttachments[0].storeAction = kMTLStoreActionMultisampleResolve;
    pass.colorAttachments[0].resolveTexture = resolve;
    MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
    // Byte 3 is the alpha of the first texel. It is still zero here and becomes 255 after the end,
    // from the pass's default clear colour.
    EXPECT_EQ(0, resolve->GetLevelStorage(0, 0)[3]);
    encoder->EndEncoding();
    EXPECT_EQ(255, resolve->GetLevelStorage(0, 0)[3]);
    // After the end an encoder refuses further calls.
    encoder->SetViewport({0, 0, 1, 1, 0, 1});
    EXPECT_EQ(1u, MTLGetValidationMessages().size());
    MTLRelease(encoder);
    MTLRelease(buffer);
    MTLRelease(msaa);
    MTLRelease(resolve);
}

// A call is recorded with its selector, the object it was given and its numbers, and ending the
// encoding counts as a call too.
TEST_F(MTLRecordingLayerTests, EncodersRecordEveryCallInOrderAndMipGenerationIsOnlyRecorded)
{
    MTLCommandBuffer* buffer = queue->CommandBuffer();
    // A pass without attachments is accepted, which is enough for recording calls.
    MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(MTLRenderPassDescriptor());
    MTLBuffer* constants = device->NewBuffer(256);
    encoder->SetViewport({1, 2, 3, 4, 0, 1});
    encoder->SetVertexBuffer(constants, 16, 0);
    encoder->SetScissorRect({5, 6, 7, 8});
    encoder->EndEncoding();
    const std::vector<MTLRecordedCall>& calls = encoder->GetCalls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("setViewport:", calls[0].message);
    EXPECT_EQ("setVertexBuffer:offset:atIndex:", calls[1].message);
    EXPECT_EQ(constants, calls[1].object);
    // The offset and the index are kept as numbers in argument order, while the buffer itself is
    // kept as the object.
    EXPECT_EQ((std::vector<double>{16, 0}), calls[1].values);
    EXPECT_EQ((std::vector<double>{5, 6, 7, 8}), calls[2].values);
    EXPECT_EQ("endEncoding", calls[3].message);
    MTLTexture* texture = NewTexture(kMTLPixelFormatRGBA8Unorm, 8, 8, 4);
    MTLBlitCommandEncoder* blit = buffer->BlitCommandEncoder();
    blit->GenerateMipmapsForTexture(texture);
    blit->EndEncoding();
    // The texture merely counts the request, so tests must not expect filled mip levels.
    EXPECT_EQ(1, texture->GetMipmapGenerationCount());
    // Both encoders stay listed after they have ended.
    EXPECT_EQ(2u, buffer->GetEncoders().size());
    MTLRelease(blit);
    MTLRelease(encoder);
    MTLRelease(constants);
    MTLRelease(texture);
    MTLRelease(buffer);
}

// Completion is held from the start, then released for two of the three buffers, then for the
// last, with order and ownership checked at each stage.
TEST_F(MTLRecordingLayerTests, BuffersCompleteInOrderOnTheCompletionThreadAndHoldWhatTheyUsed)
{
    // Must come before the first commit, or a buffer could complete before the checks on held
    // ones.
    MTLHoldCompletion(true);
    std::vector<int> order;
    std::mutex orderMutex;
    std::atomic<bool> onCompletionThread{true};
    MTLBuffer* constants = device->NewBuffer(256);
    std::vector<MTLCommandBuffer*> buffers;
    for (int i = 0; i < 3; ++i)
    {
        MTLCommandBuffer* buffer = queue->CommandBuffer();
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(MTLRenderPassDescriptor());
        encoder->SetFragmentBuffer(constants, 0, 0);
        encoder->EndEncoding();
        MTLRelease(encoder);
        // Handlers run on another thread and refer to locals of this test, so the test must not
        // return until the last buffer has completed.
        buffer->AddCompletedHandler([&, i] {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            if (std::string(name) != "MTLCompletion")
                onCompletionThread = false;
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(i);
        });
        buffer->Commit();
        buffers.push_back(buffer);
    }
    // The maker lets go at once: the uncompleted buffers still hold it.
    EXPECT_EQ(4, constants->GetRetainCount());
    MTLRelease(constants);
    // Held buffers do not keep this from returning, which is why the order is still empty
    // afterwards.
    MTLWaitForCompletionIdle();
    EXPECT_TRUE(order.empty());
    // Releases by serial number up to and including the second buffer, so the third stays
    // committed.
    MTLReleaseCompletionUpTo(buffers[1]->GetSerial());
    MTLWaitForCompletionIdle();
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_EQ((std::vector<int>{0, 1}), order);
    }
    EXPECT_EQ(MTLCommandBuffer::kStatusCompleted, buffers[1]->GetStatus());
    EXPECT_EQ(MTLCommandBuffer::kStatusCommitted, buffers[2]->GetStatus());
    // The maker's reference is gone, so this buffer alone now keeps the constants alive.
    EXPECT_EQ(1u, buffers[2]->GetKeptObjectCount());
    MTLHoldCompletion(false);
    // The hold has to be lifted first, as waiting on a held buffer would block.
    buffers[2]->WaitUntilCompleted();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    // Completion drops the references, and with them the constants.
    EXPECT_EQ(0u, buffers[2]->GetKeptObjectCount());
    EXPECT_TRUE(onCompletionThread);
    for (MTLCommandBuffer* buffer : buffers)
        MTLRelease(buffer);
}

// The descriptor's label also becomes the label of the sampler.
TEST_F(MTLRecordingLayerTests, SamplerStatesKeepTheirDescriptor)
{
    MTLSamplerDescriptor descriptor;
    descriptor.minFilter = kMTLSamplerMinMagFilterLinear;
    descriptor.maxAnisotropy = 16;
    descriptor.label = "Sampler_flt2_wrap1";
    MTLSamplerState* sampler = device->NewSamplerState(descriptor);
    EXPECT_EQ(16, sampler->GetDescriptor().maxAnisotropy);
    EXPECT_EQ("Sampler_flt2_wrap1", sampler->GetLabel());
    MTLRelease(sampler);
}
} // namespace

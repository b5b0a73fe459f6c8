/*
 * Tests the creation of the Metal device and the capability record it fills, against a recording
 * Metal shell. The first two cases go through CreateRealGfxDevice, once with the shell complete
 * and once with a class or the device taken away. The others call InitMetalCaps directly on a
 * fresh record and device object, so they need no graphics device. Standard output is captured
 * around creation and filling, since both print. What a test hides or removes has to be put back,
 * because later tests use the same shell.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "MetalTestShell.h"

namespace
{
TEST_F(MetalDeviceFixture, MetalCreationPrintsTheScreenSizeAndCapsLinesAndSetsTheBaseFields)
{
    // A second device over the same shell, to see what creation prints.
    testing::internal::CaptureStdout();
    GfxDevice* second = CreateRealGfxDevice(kGfxRendererMetal, false);
    // Text still waiting in the stdio buffer would be missing from the capture, so it is flushed
    // first.
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(std::string::npos, printed.find("Init: screen size 320x200\n"));
    EXPECT_NE(std::string::npos, printed.find("Initializing Metal device caps: Recording Metal device\n"));
    EXPECT_LT(printed.find("Init: screen size"), printed.find("Initializing Metal device caps"));
    KEMRA_DELETE(second, kMemGfxDevice);

    EXPECT_EQ(kGfxRendererMetal, m_Device->GetRenderer());
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(-1, m_Device->GetDeviceIntMode());
    // The common record and two texture pointers: 40 bytes where pointers are 4.
    EXPECT_EQ(sizeof(RenderSurfaceBase) + 2 * sizeof(void*), m_Device->GetRenderSurfaceRecordSize(true));
    // The default stream: four 1.0 floats, channel word stream 4, offset 0, format 0, dimension 4.
    ASSERT_NE(nullptr, m_Device->GetDefaultVertexBuffer());
    const float* ones = static_cast<const float*>(m_Device->GetDefaultVertexBuffer()->Contents());
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(ones, ones + 4));
    const uint32_t word = m_Device->GetDefaultChannelWord();
    // The word is unpacked from the lowest byte up: stream, offset, format, dimension. Stream 4
    // and dimension 4 give 0x04000004.
    EXPECT_EQ((std::vector<int>{4, 0, 0, 4}), (std::vector<int>{int(word & 0xFF), int((word >> 8) & 0xFF),
                                                  int((word >> 16) & 0xFF), int(word >> 24)}));
    // The ring was advanced once, to its second buffer.
    EXPECT_EQ(1, m_Device->GetConstantBufferRing().GetCurrentIndex());
    EXPECT_EQ(m_Shell.device, m_Device->GetNativeObjectPointer());
}

TEST_F(MetalDeviceFixture, MetalCreationMakesNoDeviceWithoutAMetalDeviceOrADescriptorClass)
{
    MTLHideClassForTesting("MTLVertexDescriptor", true);
    testing::internal::CaptureStdout();
    GfxDevice* hidden = CreateRealGfxDevice(kGfxRendererMetal, false);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Restored before the checks, so that a failing one cannot leave the class hidden.
    MTLHideClassForTesting("MTLVertexDescriptor", false);
    EXPECT_EQ(nullptr, hidden);
    EXPECT_NE(std::string::npos, printed.find("Metal: descriptor class MTLVertexDescriptor not found"));

    MTLDevice* device = m_Shell.device;
    // Without a device the creation must return null. The pointer is put back afterwards because
    // the fixture still needs it to clean up.
    m_Shell.device = nullptr;
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererMetal, false));
    m_Shell.device = device;
}

TEST(MetalCapsTests, SampleCountMasksFollowTheDevice)
{
    struct Case
    {
        std::set<int> counts;
        bool answers;
        uint32_t mask;
    };
    // A count of n sets bit n, so 2 and 4 give 0x04 + 0x10 = 0x14 and 8 adds 0x100. Count 1 sets
    // no bit. In the last case the device cannot be asked, so 8 is left out although it is listed.
    const Case cases[] = {{{1, 2, 4}, true, 0x14}, {{1, 2, 4, 8}, true, 0x114}, {{1, 2, 4, 8}, false, 0x14}};
    for (const Case& c : cases)
    {
        MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
        device->SetSupportedSampleCounts(c.counts);
        device->SetRespondsToSelector("supportsTextureSampleCount:", c.answers);
        GraphicsCaps caps;
        // Only keeps the printed caps lines out of the test output; the text is not checked.
        testing::internal::CaptureStdout();
        InitMetalCaps(caps, device);
        testing::internal::GetCapturedStdout();
        // The mask does not depend on the format, so each entry of the table holds the same value.
        for (uint32_t entry : caps.supportedSampleCounts)
            ASSERT_EQ(c.mask, entry);
        MTLRelease(device);
    }
}

TEST(MetalCapsTests, TheFillSetsItsFieldsAndKeepsTheOthers)
{
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    GraphicsCaps caps;
    // An untouched record to compare with. It shows which fields the fill leaves alone without
    // repeating their values here.
    const GraphicsCaps defaults;
    testing::internal::CaptureStdout();
    InitMetalCaps(caps, device);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("Recording Metal device", std::string(caps.rendererString.c_str()));
    EXPECT_EQ("Apple", std::string(caps.vendorString.c_str()));
    EXPECT_EQ("Metal", std::string(caps.versionString.c_str()));
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(0x86u, caps.defaultSuppliedChannels);
    EXPECT_EQ(16, caps.maxAnisoLevel);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    EXPECT_EQ(4, caps.maxMRTs);
    // The fill works in both directions: 12 is on by default and is switched off, while 33 is off
    // by default and is switched on.
    EXPECT_FALSE(caps.supportsTextureFormat[12]);
    EXPECT_TRUE(caps.supportsTextureFormat[33]);
    // Formats 7 and 9 start supported and 10 does not, so the comparison covers both kinds of
    // default.
    for (int format : {7, 9, 10})
        EXPECT_EQ(defaults.supportsRenderTextureFormat[format], caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_FALSE(caps.hasPartialViewportClear);
    EXPECT_FALSE(caps.isDesktop);
    EXPECT_TRUE(caps.immediateAlternativeChannels);
    // Left alone: the GL-conventions flag and the OpenGL ES render-texture flag.
    EXPECT_EQ(defaults.renderTexturesFollowGLConvention, caps.renderTexturesFollowGLConvention);
    EXPECT_EQ(defaults.hasStereo, caps.hasStereo);
    EXPECT_EQ(MetalVideoMemoryMB(GetPhysicalMemoryMB()), caps.videoMemoryMB);
    // Both 1000 and 1024 give 256, a quarter of 1024, so slightly less reported memory does not
    // lower the result. Zero stays zero.
    EXPECT_EQ(256.0f, MetalVideoMemoryMB(1000));
    EXPECT_EQ(256.0f, MetalVideoMemoryMB(1024));
    EXPECT_EQ(0.0f, MetalVideoMemoryMB(0));
    MTLRelease(device);
}
} // namespace

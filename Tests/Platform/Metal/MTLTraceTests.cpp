// A program of its own: the trace file is opened by the process's first commit.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
class CountingDrawable : public MTLDrawable
{
public:
    void Retain() override {}
    void Release() override {}
    void Present() override {}
};
}

TEST(MTLTraceTests, EachCommitWritesALinePerCommandThenItsPresentsAndTheCommit)
{
    const std::string path = "/tmp/kemra-metal-trace-" + std::to_string(getpid()) + ".txt";
    setenv("KEMRA_METAL_TRACE", path.c_str(), 1);
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    MTLCommandQueue* queue = device->NewCommandQueue();
    MTLTexture* color = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatBGRA8Unorm, 4, 2, false));
    MTLBuffer* indices = device->NewBuffer(12);
    CountingDrawable drawable;
    for (int frame = 0; frame < 2; ++frame)
    {
        MTLCommandBuffer* buffer = queue->CommandBuffer();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = color;
        pass.colorAttachments[0].loadAction = kMTLLoadActionClear;
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
        encoder->DrawPrimitives(3, 0, 3);
        encoder->DrawIndexedPrimitives(3, 6, 0, indices, 0);
        encoder->EndEncoding();
        // Refused with a validation message, which the commit lists.
        if (frame == 1)
            encoder->SetCullMode(kMTLCullModeBack);
        encoder->Release();
        MTLBlitCommandEncoder* blit = buffer->BlitCommandEncoder();
        blit->CopyFromTexture(color, 0, 0, {0, 0, 0, 1, 1, 1}, color, 0, 0, 1, 1);
        blit->EndEncoding();
        blit->Release();
        buffer->PresentDrawable(&drawable);
        buffer->Commit();
        buffer->Release();
    }
    MTLWaitForCompletionIdle();
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string expected;
    for (int frame = 0; frame < 2; ++frame)
        expected += std::string("pass 4x2 format 80 load 2\ndraw type 3 start 0 count 3 ignored\n"
                                "drawIndexed type 3 count 6 offset 0 ignored\nblit\ncopy\npresent\n") +
            (frame == 1 ? "validation setCullMode: sent to an encoder that ended encoding\n" : "") + "commit ";
    std::string actual = text.str();
    // The serials differ by run: drop them.
    std::string stripped;
    for (size_t at = 0; at < actual.size();)
    {
        const size_t end = actual.find('\n', at);
        std::string line = actual.substr(at, end - at);
        if (line.rfind("commit ", 0) == 0)
            line = "commit ";
        stripped += line;
        if (line != "commit ")
            stripped += '\n';
        at = end == std::string::npos ? actual.size() : end + 1;
    }
    EXPECT_EQ(expected, stripped);
    std::remove(path.c_str());
    MTLRelease(indices);
    MTLRelease(color);
    MTLRelease(queue);
    MTLRelease(device);
}

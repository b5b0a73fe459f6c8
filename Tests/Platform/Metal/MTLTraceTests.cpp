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
#include "Platform/Metal/MTLLibrary.h"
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

// Two frames draw without a pipeline and a third draws with one; the whole trace is then compared
// with the expected text, so the order of the lines counts as much as their content.
TEST(MTLTraceTests, EachCommitWritesALinePerCommandThenItsPresentsAndTheCommit)
{
    // The process id keeps runs side by side from sharing a trace file.
    const std::string path = "/tmp/kemra-metal-trace-" + std::to_string(getpid()) + ".txt";
    // Must come before the first Commit, which opens the file; set later, the path would go
    // unread.
    setenv("KEMRA_METAL_TRACE", path.c_str(), 1);
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    MTLCommandQueue* queue = device->NewCommandQueue();
    // The size and format return in the trace as "pass 4x2 format 80".
    MTLTexture* color = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatBGRA8Unorm, 4, 2, false));
    // Room for the six 16-bit indices that the indexed draw reads: 6 * 2 = 12 bytes.
    MTLBuffer* indices = device->NewBuffer(12);
    CountingDrawable drawable;
    for (int frame = 0; frame < 2; ++frame)
    {
        MTLCommandBuffer* buffer = queue->CommandBuffer();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = color;
        // Traced as "load 2"; the later pass leaves the action at its default and is traced as
        // "load 0".
        pass.colorAttachments[0].loadAction = kMTLLoadActionClear;
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
        // No pipeline is set in this pass, so both draws are traced with "ignored" at the end of
        // their lines.
        encoder->DrawPrimitives(3, 0, 3);
        encoder->DrawIndexedPrimitives(3, 6, 0, indices, 0);
        encoder->EndEncoding();
        // Refused with a validation message, which the commit lists.
        if (frame == 1)
            encoder->SetCullMode(kMTLCullModeBack);
        encoder->Release();
        MTLBlitCommandEncoder* blit = buffer->BlitCommandEncoder();
        // Copies one texel from (0, 0) to (1, 1) of the same texture, so source and destination do
        // not overlap.
        blit->CopyFromTexture(color, 0, 0, {0, 0, 0, 1, 1, 1}, color, 0, 0, 1, 1);
        blit->EndEncoding();
        blit->Release();
        buffer->PresentDrawable(&drawable);
        buffer->Commit();
        buffer->Release();
    }
    // A drawn frame: after each draw the floats of the stages' buffers 0
    // from their bound offsets, clipped to the buffer; a draw with nothing
    // bound at 0 for a stage leaves that stage out.
    MTLLibrary* library = device->NewLibraryWithSource(
        "vertex float4 vmain(uint id [[vertex_id]]) { return float4(0); }\n"
        "fragment half4 fmain() { return half4(1); }\n",
        nullptr);
    // The label is what the trace prints when the pipeline is set, here "pipeline Traced".
    MTLRenderPipelineDescriptor description;
    description.vertexFunction = library->NewFunctionWithName("vmain");
    description.fragmentFunction = library->NewFunctionWithName("fmain");
    description.colorAttachments[0].pixelFormat = kMTLPixelFormatBGRA8Unorm;
    description.label = "Traced";
    MTLRenderPipelineState* pipeline = device->NewRenderPipelineState(description, nullptr);
    // The first two values are skipped by the 8 byte offset at binding; were the offset ignored,
    // the trace would show the nines.
    const float vertexValues[6] = {9.0f, 9.0f, 1.5f, -2.0f, 0.25f, 3.0f};
    // Four more floats than the 16 the trace prints for a buffer, so the expected line also checks
    // that limit. Each value equals its index, which makes a shifted or cut range easy to spot.
    std::vector<float> fragmentValues(20);
    for (size_t i = 0; i < fragmentValues.size(); ++i)
        fragmentValues[i] = float(i);
    MTLBuffer* vertexConstants = device->NewBuffer(vertexValues, sizeof(vertexValues));
    MTLBuffer* fragmentConstants = device->NewBuffer(fragmentValues.data(), fragmentValues.size() * 4);
    {
        MTLCommandBuffer* buffer = queue->CommandBuffer();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = color;
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
        encoder->SetRenderPipelineState(pipeline);
        // Offset 8 is two floats, which leaves 1.5, -2, 0.25 and 3 of the six: fewer than 16, so
        // the line is clipped to 4 values.
        encoder->SetVertexBuffer(vertexConstants, 8, 0);
        // No fragment buffer is bound yet, so only a vertexBuffer0 line follows this draw.
        encoder->DrawPrimitives(3, 0, 3);
        encoder->SetFragmentBuffer(fragmentConstants, 0, 0);
        // Bound at index 2, so it must not show up in the trace, which dumps index 0 alone.
        encoder->SetFragmentBuffer(vertexConstants, 0, 2);
        encoder->DrawPrimitives(3, 0, 3);
        encoder->EndEncoding();
        encoder->Release();
        buffer->Commit();
        buffer->Release();
    }
    // Ends in "commit " without a serial or a line break, the form to which the loop below reduces
    // commit lines.
    const std::string drawnFrame = "pass 4x2 format 80 load 0\npipeline Traced\ndraw type 3 start 0 count 3\n"
                "vertexBuffer0 4 1.5 -2 0.25 3\ndraw type 3 start 0 count 3\nvertexBuffer0 4 1.5 -2 0.25 3\n"
                "fragmentBuffer0 16 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\ncommit ";
    MTLWaitForCompletionIdle();
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string expected;
    // The refused call comes before the blit in the second frame, yet its message is expected
    // after "present", because the commit lists validation messages just ahead of its own line.
    for (int frame = 0; frame < 2; ++frame)
        expected += std::string("pass 4x2 format 80 load 2\ndraw type 3 start 0 count 3 ignored\n"
                                "drawIndexed type 3 count 6 offset 0 ignored\nblit\ncopy\npresent\n") +
            (frame == 1 ? "validation setCullMode: sent to an encoder that ended encoding\n" : "") + "commit ";
    expected += drawnFrame;
    std::string actual = text.str();
    // The serials differ by run: drop them.
    std::string stripped;
    // Rebuilds the text line by line. A line such as "commit 12" becomes "commit " and loses its
    // line break, so the next pass follows on directly, just as the expected string is joined.
    for (size_t at = 0; at < actual.size();)
    {
        const size_t end = actual.find('\n', at);
        // For a last line without a line break `end` is npos; the length is then huge and substr
        // cuts it at the end of the text.
        std::string line = actual.substr(at, end - at);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (line.rfind("commit ", 0) == 0)
            line = "commit ";
        stripped += line;
        if (line != "commit ")
            stripped += '\n';
        at = end == std::string::npos ? actual.size() : end + 1;
    }
    EXPECT_EQ(expected, stripped);
    // Reached even when the comparison fails, since EXPECT_EQ lets the test go on.
    std::remove(path.c_str());
    MTLRelease(vertexConstants);
    MTLRelease(fragmentConstants);
    MTLRelease(pipeline);
    // The description holds plain pointers to the functions, so the test gives back the references
    // it got from the library itself.
    MTLRelease(description.vertexFunction);
    MTLRelease(description.fragmentFunction);
    MTLRelease(library);
    MTLRelease(indices);
    MTLRelease(color);
    MTLRelease(queue);
    MTLRelease(device);
}

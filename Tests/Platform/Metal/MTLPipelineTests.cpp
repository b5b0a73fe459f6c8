/*
 * Exercises the path from shader source to validated draw on the recording Metal layer. The
 * fixture compiles one small source into a library and takes a function of each kind from it; the
 * tests then build pipelines from these functions and encode draws and copies. Faulty use shows up
 * in two ways: compilation and pipeline creation return null with an error object, while encoder
 * calls add text to a validation list shared by the process. That list is therefore cleared before
 * a check that counts its entries. Objects are reference counted by hand, and live counts reveal
 * leaks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
// The declarations vary in spacing and return type to test how functions are found. The helper has
// no vertex, fragment or kernel qualifier, so it must not be listed.
const char kSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Out { float4 pos [[position]]; };\n"
    "vertex Out vmain(uint id [[vertex_id]]) { Out o; return o; }\n"
    "fragment half4 fmain ( Out in [[stage_in]], texture2d<half> t [[texture(0)]]) { return half4(1); }\n"
    "kernel void kmain(uint id [[thread_position_in_grid]]) {}\n"
    "static metal::float4 helper(float4 x) { return x; }\n";

// Holds one reference to each object that the tests share. The pointers start as null because
// googletest still runs TearDown when an assertion in SetUp fails.
class MTLPipelineTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages outlive a test, so leftovers from an earlier one would spoil the counts.
        MTLClearValidationMessages();
        device = MTLCreateSystemDefaultDeviceObject();
        queue = device->NewCommandQueue();
        library = device->NewLibraryWithSource(kSource, nullptr);
        ASSERT_NE(nullptr, library);
        vertex = library->NewFunctionWithName("vmain");
        fragment = library->NewFunctionWithName("fmain");
        kernel = library->NewFunctionWithName("kmain");
        ASSERT_NE(nullptr, vertex);
        ASSERT_NE(nullptr, fragment);
        ASSERT_NE(nullptr, kernel);
    }
    void TearDown() override
    {
        // Held command buffers would stay uncompleted, so the hold is lifted first. The wait then
        // lets the completion thread finish before the objects go.
        MTLHoldCompletion(false);
        MTLWaitForCompletionIdle();
        MTLRelease(vertex);
        MTLRelease(fragment);
        MTLRelease(kernel);
        MTLRelease(library);
        MTLRelease(queue);
        MTLRelease(device);
    }
    // Describes a pipeline that is accepted as it stands, for tests to alter. Attribute 0 is three
    // floats at offset 0 of buffer 1, and the layout of that buffer has a stride of 12 bytes, 3 x
    // 4. Draws must therefore bind a vertex buffer at index 1.
    MTLRenderPipelineDescriptor Descriptor() const
    {
        MTLRenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = vertex;
        descriptor.fragmentFunction = fragment;
        descriptor.colorAttachments[0].pixelFormat = kMTLPixelFormatBGRA8Unorm;
        descriptor.vertexDescriptor.SetAttribute(0, kMTLVertexFormatFloat3, 0, 1);
        descriptor.vertexDescriptor.SetLayout(1, 12, kMTLVertexStepFunctionPerVertex, 1);
        return descriptor;
    }

    MTLDevice* device = nullptr;
    MTLCommandQueue* queue = nullptr;
    MTLLibrary* library = nullptr;
    MTLFunction* vertex = nullptr;
    MTLFunction* fragment = nullptr;
    MTLFunction* kernel = nullptr;
};
}

TEST_F(MTLPipelineTests, LibrariesFindTheirFunctionsByKindReturnTypeAndName)
{
    std::vector<std::string> names;
    for (const MTLLibrary::Entry& entry : library->GetFunctionEntries())
        names.push_back(entry.name);
    // Entries come in source order, and the unqualified helper is missing from them.
    EXPECT_EQ((std::vector<std::string>{"vmain", "fmain", "kmain"}), names);
    EXPECT_EQ(kMTLFunctionTypeVertex, vertex->GetFunctionType());
    EXPECT_EQ(kMTLFunctionTypeFragment, fragment->GetFunctionType());
    EXPECT_EQ(kMTLFunctionTypeKernel, kernel->GetFunctionType());
    EXPECT_EQ(nullptr, library->NewFunctionWithName("helper"));
    EXPECT_EQ(nullptr, library->NewFunctionWithName("missing"));
    EXPECT_EQ(kSource, library->GetSource());
}

// An error line makes the compilation fail, while a warning line alone still gives a library along
// with an error object. Callers must therefore test the library, not the error, to learn whether
// compilation worked.
TEST_F(MTLPipelineTests, ErrorAndWarningLinesDecideTheCompilation)
{
    const struct
    {
        std::string source;
        bool library;
        const char* description;
        const char* reason;
    } cases[] = {
        {kSource, true, nullptr, nullptr},
        {std::string("  #error first\n#error second\r\n") + kSource, false, "Compilation failed",
            "#error first\n#error second"},
        {std::string("#warning careful\n") + kSource, true, "Compilation succeeded with warnings", "#warning careful"},
        {std::string("#error bad\n#warning careful\n"), false, "Compilation failed", "#error bad"},
    };
    for (const auto& c : cases)
    {
        // Reset for each row, since the clean source is expected to leave it null.
        MTLError* error = nullptr;
        MTLLibrary* compiled = device->NewLibraryWithSource(c.source, &error);
        EXPECT_EQ(c.library, compiled != nullptr) << c.source;
        if (c.description == nullptr)
        {
            EXPECT_EQ(nullptr, error);
        }
        else
        {
            ASSERT_NE(nullptr, error) << c.source;
            EXPECT_STREQ(c.description, error->GetLocalizedDescription());
            EXPECT_STREQ(c.reason, error->GetLocalizedFailureReason());
        }
        MTLRelease(error);
        MTLRelease(compiled);
    }
    // Absent texts stay null instead of turning into empty strings, so readers of an error must
    // check before using them.
    MTLError* missing = MTLError::Create(nullptr, nullptr);
    EXPECT_EQ(nullptr, missing->GetLocalizedDescription());
    EXPECT_EQ(nullptr, missing->GetLocalizedFailureReason());
    MTLRelease(missing);
}

TEST_F(MTLPipelineTests, PipelinesAreRefusedWithoutAVertexFunctionOrWithBadAttributes)
{
    const struct
    {
        const char* name;
        // A lambda without captures converts to this plain function pointer. It cannot reach the
        // fixture, so the functions it may need are passed in.
        void (*change)(MTLRenderPipelineDescriptor&, MTLFunction* vertex, MTLFunction* kernel);
        const char* reason;
    } cases[] = {
        {"valid", [](MTLRenderPipelineDescriptor&, MTLFunction*, MTLFunction*) {}, nullptr},
        {"no vertex function", [](MTLRenderPipelineDescriptor& d, MTLFunction*, MTLFunction*) { d.vertexFunction = nullptr; },
            "vertexFunction must not be nil"},
        {"kernel as vertex", [](MTLRenderPipelineDescriptor& d, MTLFunction*, MTLFunction* k) { d.vertexFunction = k; },
            "is not a vertex function"},
        {"vertex as fragment",
            [](MTLRenderPipelineDescriptor& d, MTLFunction* v, MTLFunction*) { d.fragmentFunction = v; },
            "is not a fragment function"},
        {"invalid format",
            [](MTLRenderPipelineDescriptor& d, MTLFunction*, MTLFunction*) {
                d.vertexDescriptor.SetAttribute(2, kMTLVertexFormatInvalid, 0, 1);
            },
            "vertex attribute 2 has an invalid format"},
        {"no layout",
            [](MTLRenderPipelineDescriptor& d, MTLFunction*, MTLFunction*) {
                d.vertexDescriptor.SetAttribute(3, kMTLVertexFormatFloat4, 0, 4);
            },
            "vertex attribute 3 reads buffer 4, which has no layout"},
        {"constant layout",
            [](MTLRenderPipelineDescriptor& d, MTLFunction*, MTLFunction*) {
                // Accepted with a step rate of 0, because the layout's step function is constant.
                d.vertexDescriptor.SetAttribute(3, kMTLVertexFormatFloat4, 0, 5);
                d.vertexDescriptor.SetLayout(5, 16, kMTLVertexStepFunctionConstant, 0);
            },
            nullptr},
    };
    for (const auto& c : cases)
    {
        // Starts from a fresh valid descriptor, so a refusal comes from this row's change alone.
        MTLRenderPipelineDescriptor descriptor = Descriptor();
        c.change(descriptor, vertex, kernel);
        MTLError* error = nullptr;
        MTLRenderPipelineState* pipeline = device->NewRenderPipelineState(descriptor, &error);
        EXPECT_EQ(c.reason == nullptr, pipeline != nullptr) << c.name;
        if (c.reason != nullptr)
        {
            ASSERT_NE(nullptr, error) << c.name;
            // Looks for a part of the text, since the full reason may name the function or add
            // other detail.
            EXPECT_NE(std::string::npos, std::string(error->GetLocalizedFailureReason()).find(c.reason)) << c.name;
        }
        MTLRelease(error);
        MTLRelease(pipeline);
    }
    // Accepted pipelines were released above, so a count above zero would mean that a refused one
    // was left behind.
    EXPECT_EQ(0, MTLRenderPipelineState::GetLiveCount());
}

// Each row makes an indexed draw and then a plain one, with at most one thing wrong. A mismatch
// adds validation messages, whereas a missing pipeline adds none and marks the draws as ignored.
TEST_F(MTLPipelineTests, DrawsAreValidatedAgainstThePassAndTheirBindings)
{
    MTLTexture* color = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatBGRA8Unorm, 4, 4, false));
    MTLTexture* other = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatRGBA16Float, 4, 4, false));
    // Room for four vertices of 12 bytes. The 12 bytes of indices below hold six 16-bit values, so
    // a count of 6 just fits and 7 would need 14 bytes.
    MTLBuffer* vertices = device->NewBuffer(48);
    MTLBuffer* indices = device->NewBuffer(12);
    MTLRenderPipelineState* pipeline = device->NewRenderPipelineState(Descriptor(), nullptr);
    ASSERT_NE(nullptr, pipeline);
    MTLCommandBuffer* buffer = queue->CommandBuffer();
    const struct
    {
        const char* name;
        MTLTexture* target;
        bool bindVertices;
        bool setPipeline;
        size_t indexCount;
        std::vector<std::string> messages;
        bool ignored;
    } cases[] = {
        {"valid", color, true, true, 6, {}, false},
        {"format", other, true, true, 6, {"the pipeline's colour format 80 does not match the pass's 115"}, false},
        {"unbound", color, false, true, 6, {"no vertex buffer is bound at index 1"}, false},
        {"past the end", color, true, true, 7, {"lie past the end of the index buffer"}, false},
        {"no pipeline", color, true, false, 6, {}, true},
    };
    for (const auto& c : cases)
    {
        // Keeps the messages of the previous row out of this row's count.
        MTLClearValidationMessages();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = c.target;
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
        if (c.setPipeline)
            encoder->SetRenderPipelineState(pipeline);
        if (c.bindVertices)
            encoder->SetVertexBuffer(vertices, 0, 1);
        encoder->DrawIndexedPrimitives(kMTLPrimitiveTypeTriangle, c.indexCount, kMTLIndexTypeUInt16, indices, 0);
        encoder->DrawPrimitives(kMTLPrimitiveTypeTriangle, 0, 3);
        const std::vector<std::string> messages = MTLGetValidationMessages();
        // Each finding once per draw: the indexed draw, then the plain one.
        size_t expected = 0;
        // Counts the messages that contain the listed text. If the count equals the number of
        // messages, no finding of another kind has slipped in.
        for (const std::string& text : c.messages)
        {
            for (const std::string& message : messages)
                expected += message.find(text) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(messages.size(), expected) << c.name;
        // Needed beside the count, because a row that expects a message but gets none would pass
        // there as 0 equals 0.
        EXPECT_EQ(c.messages.empty(), messages.empty()) << c.name;
        for (const MTLRecordedCall& call : encoder->GetCalls())
        {
            // Searching backwards from position 0 can match only at the start, so this picks the
            // recorded calls whose name begins with "draw".
            if (call.message.rfind("draw", 0) == 0)
            {
                EXPECT_EQ(c.ignored, call.ignored) << c.name;
            }
        }
        // A command buffer takes one open encoder at a time, so this one must end before the next
        // row asks for another.
        encoder->EndEncoding();
        encoder->Release();
    }
    buffer->Commit();
    buffer->Release();
    MTLRelease(pipeline);
    MTLRelease(vertices);
    MTLRelease(indices);
    MTLRelease(color);
    MTLRelease(other);
}

// Copies take effect as they are encoded, so the target can be read before the command buffer is
// committed.
TEST_F(MTLPipelineTests, BlitCopiesMoveRegionsBetweenTexturesOfOneFormat)
{
    MTLTexture* source = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatRGBA8Unorm, 4, 4, false));
    MTLTexture* target = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatRGBA8Unorm, 4, 4, false));
    MTLTexture* half = device->NewTexture(MTLTextureDescriptor::Texture2D(kMTLPixelFormatRGBA16Float, 4, 4, false));
    std::vector<uint8_t> texels(64);
    // Each byte holds its own offset, so a value that is read back tells where it came from.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i);
    ASSERT_TRUE(source->ReplaceRegion({0, 0, 0, 4, 4, 1}, 0, texels.data(), 16));
    MTLCommandBuffer* buffer = queue->CommandBuffer();
    MTLBlitCommandEncoder* blit = buffer->BlitCommandEncoder();
    // Takes the 2 x 2 block that starts at (1, 1) and puts it at the target's origin.
    blit->CopyFromTexture(source, 0, 0, {1, 1, 0, 2, 2, 1}, target, 0, 0, 0, 0);
    EXPECT_TRUE(MTLGetValidationMessages().empty());
    uint8_t texel[4];
    ASSERT_TRUE(target->GetBytes(texel, 4, 0, {0, 0, 0, 1, 1, 1}, 0, 0));
    // With rows of 16 bytes and texels of 4, texel (1, 1) starts at 1 x 16 + 1 x 4 = 20.
    EXPECT_EQ(20, texel[0]) << "source texel (1, 1)";
    blit->CopyFromTexture(source, 0, 0, {0, 0, 0, 4, 4, 1}, half, 0, 0, 0, 0);
    EXPECT_EQ(1u, MTLGetValidationMessages().size()) << "different formats";
    // Removes the format message, so the next check can be met only by the region.
    MTLClearValidationMessages();
    // Starting at 2 with a size of 4 reaches 6, beyond the 4 texels of the source.
    blit->CopyFromTexture(source, 0, 0, {2, 2, 0, 4, 4, 1}, target, 0, 0, 0, 0);
    EXPECT_FALSE(MTLGetValidationMessages().empty()) << "a region outside the source";
    blit->EndEncoding();
    blit->Release();
    buffer->Commit();
    buffer->Release();
    MTLRelease(source);
    MTLRelease(target);
    MTLRelease(half);
    // The messages provoked here are expected and should not reach another test.
    MTLClearValidationMessages();
}

// The stencil for back faces is never set, so it must report the default comparison, which always
// passes.
TEST_F(MTLPipelineTests, DepthStencilStatesKeepTheirDescriptor)
{
    MTLDepthStencilDescriptor descriptor;
    descriptor.depthCompareFunction = kMTLCompareFunctionLessEqual;
    descriptor.depthWriteEnabled = true;
    descriptor.hasFrontFaceStencil = true;
    descriptor.frontFaceStencil.stencilCompareFunction = kMTLCompareFunctionEqual;
    descriptor.label = "DepthState_#0";
    MTLDepthStencilState* state = device->NewDepthStencilState(descriptor);
    EXPECT_EQ("DepthState_#0", state->GetLabel());
    EXPECT_EQ(kMTLCompareFunctionEqual, state->GetDescriptor().frontFaceStencil.stencilCompareFunction);
    EXPECT_EQ(kMTLCompareFunctionAlways, state->GetDescriptor().backFaceStencil.stencilCompareFunction);
    EXPECT_EQ(1, MTLDepthStencilState::GetLiveCount());
    MTLRelease(state);
    EXPECT_EQ(0, MTLDepthStencilState::GetLiveCount());
}

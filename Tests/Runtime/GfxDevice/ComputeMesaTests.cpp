/*
 * Runs small compute kernels on a GL device and checks what they leave in buffers, textures and
 * uniforms. A test usually compiles a kernel, creates and binds its resources, dispatches it and
 * reads the result back through the device or plain GL. The fixture swaps the layer's memory
 * barrier entry for one that records each call, so tests can check when the device puts a barrier
 * between a write and a later read. Programs and surfaces made through the helpers are remembered
 * and destroyed in TearDown. The remaining tests cover refused input and resource lists taken from
 * a program.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Counts the barriers that reach the driver, then passes them on.
PFNGLMEMORYBARRIERPROC s_RealMemoryBarrier = nullptr;
// Holds the bits of each recorded barrier in call order; SetUp empties it so that tests don't see
// each other's calls.
std::vector<GLbitfield> s_Barriers;

// Must keep the signature and calling convention of the GL entry it replaces. The call is passed
// on, since the kernels' results still depend on real barriers.
void GL_APIENTRY CountingMemoryBarrier(GLbitfield bits)
{
    s_Barriers.push_back(bits);
    s_RealMemoryBarrier(bits);
}

// One group has 4 invocations, so 2 groups write elements 0 to 7; element 3 gets 3 * 3 + 1 = 10.
const char* const kSquaresKernel = "#version 310 es\n"
                                   "layout(local_size_x = 4) in;\n"
                                   "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
                                   "void main() { uint i = gl_GlobalInvocationID.x; v[i] = i * i + 1u; }\n";

// Red grows by a third per texel and is cut off at 1 when stored, so texels from 3 on are fully
// red. Green 0.5 is 127.5 of 255 and is stored as 128.
const char* const kImageKernel = "#version 310 es\n"
                                 "layout(local_size_x = 4) in;\n"
                                 "layout(rgba8, binding = 0) writeonly uniform highp image2D target;\n"
                                 "void main() {\n"
                                 "  uint i = gl_GlobalInvocationID.x;\n"
                                 "  imageStore(target, ivec2(int(i), 0), vec4(float(i) / 3.0, 0.5, 1.0, 1.0));\n"
                                 "}\n";

// Every even invocation appends its index.
const char* const kAppendKernel = "#version 310 es\n"
                                  "layout(local_size_x = 4) in;\n"
                                  "layout(binding = 0, offset = 0) uniform atomic_uint count;\n"
                                  "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
                                  "void main() {\n"
                                  "  uint i = gl_GlobalInvocationID.x;\n"
                                  "  if (i % 2u == 0u) v[atomicCounterIncrement(count)] = i;\n"
                                  "}\n";

// The uniform has no fixed location, so the test asks the linked program for it.
const char* const kUniformKernel = "#version 310 es\n"
                                   "layout(local_size_x = 1) in;\n"
                                   "uniform vec4 scale;\n"
                                   "layout(std430, binding = 0) buffer Out { vec4 v[]; };\n"
                                   "void main() { v[0] = scale; }\n";

// One point per vertex along the bottom row of the 8 x 8 target.
const char* const kPointsVertex = "#version 310 es\n"
                                  "void main() {\n"
                                  "  gl_Position = vec4(-0.875 + 0.25 * float(gl_VertexID), -0.875, 0.0, 1.0);\n"
                                  "  gl_PointSize = 1.0;\n"
                                  "}\n";
const char* const kRedFragment = "#version 310 es\n"
                                 "precision mediump float;\n"
                                 "out vec4 color;\n"
                                 "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";

// The device at level 4 (kind 11 with a selected API outside 2 to 5): the
// only way to an OpenGL ES 3.1 device on this host.
class ComputeMesaTests : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        StartDevice(6);
        ASSERT_TRUE(GetGraphicsCaps().hasComputeShaders);
        s_Barriers.clear();
        // The real entry is saved after the device has started, because the layer's table has to
        // be filled by then, and before it is overwritten in the next line.
        s_RealMemoryBarrier = Layer().m_Api.glMemoryBarrier;
        Layer().m_Api.glMemoryBarrier = &CountingMemoryBarrier;
    }

    void TearDown() override
    {
        // These objects belong to the device, so they go before the base fixture is torn down.
        for (void* program : m_Programs)
            m_Device->DestroyComputeProgram(program);
        for (RenderSurfaceHandle surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        if (m_GraphicsProgram != 0)
            Layer().DeleteProgram(m_GraphicsProgram);
        GLESDeviceFixture::TearDown();
    }

    // Compiles a kernel and hands its ownership to the fixture. A null result is reported but
    // doesn't stop the test, and it isn't stored for destruction.
    void* Program(const char* source)
    {
        void* program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
        EXPECT_NE(nullptr, program);
        if (program != nullptr)
            m_Programs.push_back(program);
        return program;
    }

    // An RGBA8 render texture of 8 x 1 texels that compute work may write.
    TextureID RandomWriteTexture()
    {
        const TextureID texture = m_Device->CreateTextureID();
        m_Surfaces.push_back(m_Device->CreateRenderColorSurface(texture, 8, 1, 1, 1, 2, 0, 0));
        return texture;
    }

    // Binds one storage buffer and passes the other resource lists as empty. A counterBinding of
    // -1 is for kernels without an atomic counter.
    void BindStorage(uint32_t buffer, int counterBinding, uint32_t flags)
    {
        const ComputeBufferBinding binding = {buffer, 0, 0, counterBinding, flags};
        m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &binding, 0, nullptr);
    }

    void BindImage(TextureID texture)
    {
        const ComputeImageBinding image = {texture, 0};
        m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &image);
    }

    std::vector<uint32_t> ReadWords(uint32_t buffer, size_t count)
    {
        // The fill value stays in words that the read didn't reach, so a short read can't pass for
        // zeros.
        std::vector<uint32_t> words(count, 0xDEADBEEF);
        m_Device->GetComputeBufferData(buffer, words.data(), count * 4);
        return words;
    }

    // Builds the points program through the layer and makes it current. The name is stored before
    // linking, so TearDown frees it even if the link check stops the helper.
    void UsePointsProgram()
    {
        GLuint vertex = Layer().CreateShader(0, kPointsVertex);
        GLuint fragment = Layer().CreateShader(4, kRedFragment);
        ASSERT_TRUE(Layer().CheckShader(vertex));
        ASSERT_TRUE(Layer().CheckShader(fragment));
        m_GraphicsProgram = Layer().CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
        Layer().LinkProgram(m_GraphicsProgram);
        ASSERT_TRUE(Layer().CheckProgram(m_GraphicsProgram));
        // A linked program no longer needs its shader objects, so they are released at once.
        Layer().DeleteShader(vertex);
        Layer().DeleteShader(fragment);
        m_Device->SetProgram(m_GraphicsProgram, false, 0);
    }

    std::vector<void*> m_Programs;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    GLuint m_GraphicsProgram = 0;
};

TEST_F(ComputeMesaTests, AKernelWritesEveryInvocationsSquarePlusOneIntoAStorageBuffer)
{
    void* program = Program(kSquaresKernel);
    m_Device->CreateComputeBuffer(1, 8, 4, 0);
    BindStorage(1, -1, kComputeBindingUsed | kComputeBindingWritten);
    m_Device->DispatchComputeProgram(program, 2, 1, 1);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 8; ++i)
        expected.push_back(i * i + 1);
    EXPECT_EQ(expected, ReadWords(1, 8));
    // The written-out list guards the loop above against a mistake shared with the kernel.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5, 10, 17, 26, 37, 50}), expected);
    m_Device->DestroyComputeBuffer(1);
    EXPECT_TRUE(m_Device->GetComputeState().buffers.empty());
}

TEST_F(ComputeMesaTests, AKernelStoresIntoARandomWriteRenderTexture)
{
    void* program = Program(kImageKernel);
    const TextureID texture = RandomWriteTexture();
    BindImage(texture);
    m_Device->DispatchComputeProgram(program, 2, 1, 1);
    m_Device->FinishRendering();
    // The read below goes around the device, which therefore can't place a barrier for it. The
    // test issues one itself to make the image stores visible to framebuffer reads.
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    const std::vector<uint8_t> texels = ReadGLTextureLevel(texture, 0, 8, 1);
    for (int i = 0; i < 8; ++i)
    {
        // Texel 1 gives 85, texel 2 gives 170 and texels 3 to 7 give 255.
        const float red = std::min(1.0f, float(i) / 3.0f);
        EXPECT_EQ(int(red * 255.0f + 0.5f), texels[size_t(i) * 4]) << i;
        EXPECT_EQ(128, texels[size_t(i) * 4 + 1]) << i;
        EXPECT_EQ(255, texels[size_t(i) * 4 + 2]) << i;
        EXPECT_EQ(255, texels[size_t(i) * 4 + 3]) << i;
    }
    EXPECT_EQ(85, texels[4]);
    EXPECT_EQ(170, texels[8]);
}

TEST_F(ComputeMesaTests, AnAppendedCountBecomesTheVertexCountOfAnIndirectDraw)
{
    void* program = Program(kAppendKernel);
    m_Device->CreateComputeBuffer(1, 8, 4, kComputeBufferAppend);
    m_Device->CreateComputeBuffer(2, 4, 4, 0);
    // The words follow GL's layout for an indirect array draw: vertex count, instance count, first
    // vertex, and a last word that stays 0. The count starts at 0, so nothing would be drawn
    // without the copy below.
    const uint32_t arguments[4] = {0, 1, 0, 0};
    m_Device->SetComputeBufferData(2, arguments, sizeof(arguments));
    // The counter sits at binding 0 as in the kernel, and the reset flag makes appending start at
    // element 0.
    BindStorage(1, 0, kComputeBindingUsed | kComputeBindingWritten | kComputeBindingResetCounter);
    m_Device->DispatchComputeProgram(program, 2, 1, 1);

    // Writes the counter of buffer 1 into the first word of buffer 2. Of invocations 0 to 7 four
    // are even, so the count is 4.
    m_Device->CopyComputeBufferCount(1, 2, 0);
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 0, 0}), ReadWords(2, 4));
    std::vector<uint32_t> appended = ReadWords(1, 4);
    // Invocations take the counter in no fixed order, so the values are sorted before comparing.
    std::sort(appended.begin(), appended.end());
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4, 6}), appended);

    m_Device->SetRenderTargets(BackBufferSetup());
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(kGfxClearColor | kGfxClearDepthStencil, black, 1.0f, 0);
    UsePointsProgram();
    m_Device->DrawNullGeometryIndirect(kPrimitivePoints, 2, 0);
    std::vector<ColorRGBA32> pixels(kSize * kSize);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
    int lit = 0;
    for (const ColorRGBA32& pixel : pixels)
        lit += pixel.r == 255 ? 1 : 0;
    // Vertex i lands on the centre of pixel i in the bottom row: -0.875 + 0.25 * i steps by one
    // pixel of an 8-pixel target. Four vertices thus light pixels 0 to 3 and no others.
    EXPECT_EQ(4, lit);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(255, pixels[size_t(x)].r) << x;
}

TEST_F(ComputeMesaTests, AReadOfAWrittenTargetIssuesOneBarrierUntilItIsWrittenAgain)
{
    void* program = Program(kImageKernel);
    const TextureID texture = RandomWriteTexture();
    BindImage(texture);
    m_Device->DispatchComputeProgram(program, 2, 1, 1);
    // Nothing wrote to the texture before this dispatch, so there is nothing to wait for. The
    // barrier is left until someone reads the result.
    EXPECT_TRUE(s_Barriers.empty());

    m_Device->SetRenderTargets(BackBufferSetup());
    UsePointsProgram();
    const GfxTextureBinding read = {0, 0, texture};
    // The fragment shader samples nothing; binding the texture for a draw is enough to count as a
    // read.
    m_Device->SetTextures(4, 1, &read);
    m_Device->DrawNullGeometry(kPrimitivePoints, 1, 1);
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_EQ(GLbitfield(GL_TEXTURE_FETCH_BARRIER_BIT), s_Barriers[0]);

    m_Device->SetTextures(4, 1, &read);
    m_Device->DrawNullGeometry(kPrimitivePoints, 1, 1);
    // The first barrier already covers the write, so binding the same texture again adds none.
    EXPECT_EQ(1u, s_Barriers.size());

    // A second write needs the image barrier before it and the fetch barrier after it.
    BindImage(texture);
    m_Device->DispatchComputeProgram(program, 2, 1, 1);
    ASSERT_EQ(2u, s_Barriers.size());
    EXPECT_EQ(GLbitfield(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT), s_Barriers[1]);
    m_Device->SetTextures(4, 1, &read);
    m_Device->DrawNullGeometry(kPrimitivePoints, 1, 1);
    ASSERT_EQ(3u, s_Barriers.size());
    EXPECT_EQ(GLbitfield(GL_TEXTURE_FETCH_BARRIER_BIT), s_Barriers[2]);
}

TEST_F(ComputeMesaTests, RandomWriteTargetsTakeIndicesZeroToSeven)
{
    LogCapture log;
    // Index 8 is one past the end. A refused index must log and leave no target set, and so must
    // -1 below; 7 is the last one accepted.
    m_Device->SetRandomWriteTargetTexture(8, 5);
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    m_Device->SetRandomWriteTargetBuffer(-1, 3);
    // The log still holds the first message, so the count is now 2.
    EXPECT_EQ(2u, log.CountContaining("Random write target index out of bounds"));
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    m_Device->SetRandomWriteTargetTexture(7, 5);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    EXPECT_EQ(7, m_Device->GetComputeState().highestRandomWrite);
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    EXPECT_EQ(0, m_Device->GetComputeState().randomWriteTextures[7]);
}

TEST_F(ComputeMesaTests, AUniformGetsItsExpectedElementsOrNothing)
{
    void* program = Program(kUniformKernel);
    // The GL name is taken from the device's program object so that the stored uniform can be read
    // back without the device.
    const GLuint name = static_cast<ComputeProgramGLES*>(program)->program;
    const GLint location = glGetUniformLocation(name, "scale");
    ASSERT_GE(location, 0);
    const ComputeUniformParam param = {kComputeUniformFloat, location, 1, 1, 4};
    struct Case
    {
        std::vector<float> given;
        const char* message;
        std::vector<float> expected;
    };
    // The cases build on each other, so their order matters. Five values store the first four;
    // three values store nothing, so the uniform still reads 1, 2, 3, 4; four values replace them
    // without a message.
    const Case cases[] = {
        {{1, 2, 3, 4, 5},
            "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is "
            "being discarded.",
            {1, 2, 3, 4}},
        {{7, 8, 9}, "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.",
            {1, 2, 3, 4}},
        {{5, 6, 7, 8}, nullptr, {5, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The size is given in bytes: five floats are 20.
        m_Device->SetComputeUniform(program, &param, c.given.size() * 4, c.given.data());
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.given.size();
        else
            EXPECT_EQ(0u, log.Count());
        // The start value of -1 occurs in no case, so a failed read-back can't look like a match.
        std::vector<float> stored(4, -1.0f);
        glGetUniformfv(name, location, stored.data());
        EXPECT_EQ(c.expected, stored) << c.given.size();
    }
}

TEST_F(ComputeMesaTests, AReadLargerThanTheBufferCopiesNothing)
{
    m_Device->CreateComputeBuffer(1, 4, 4, 0);
    const uint32_t words[4] = {9, 8, 7, 6};
    m_Device->SetComputeBufferData(1, words, sizeof(words));
    LogCapture log;
    std::vector<uint32_t> larger(8, 0xDEADBEEF);
    m_Device->GetComputeBufferData(1, larger.data(), 32);
    EXPECT_TRUE(log.Contains("asked for 32 bytes of a buffer of 16 bytes"));
    // The 16 bytes that do exist are not copied either: a request that is too large is refused as
    // a whole. The next check shows that the buffer itself is still readable.
    EXPECT_EQ(std::vector<uint32_t>(8, 0xDEADBEEF), larger);
    EXPECT_EQ((std::vector<uint32_t>{9, 8, 7, 6}), ReadWords(1, 4));
}

TEST_F(ComputeMesaTests, ABufferWhoseSizeWouldWrapIsNotCreated)
{
    struct Case
    {
        size_t count;
        size_t stride;
    };
    // 65,536 x 65,536 is 0 in 32 bits; the second product wraps in 64.
    for (const Case& c : {Case{65536, 65536}, Case{size_t(1) << 62, 8}, Case{size_t(1) << 31, 1}})
    {
        LogCapture log;
        m_Device->CreateComputeBuffer(3, c.count, c.stride, 0);
        EXPECT_TRUE(log.Contains("larger than a buffer can hold")) << c.count;
        // A refused buffer must leave no entry under its id.
        EXPECT_EQ(0u, m_Device->GetComputeState().buffers.count(3)) << c.count;
    }
}

TEST_F(ComputeMesaTests, ALinkFailureIsReportedAndAnswersNull)
{
    // Compiles, but a compute program without a work-group size does not link.
    const char* const unsized = "#version 310 es\nvoid main() {}\n";
    LogCapture log;
    void* program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(unsized), std::strlen(unsized));
    EXPECT_EQ(nullptr, program);
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!"));
}

TEST_F(ComputeMesaTests, ConstantBuffersGetSerialIDsAndBindTheirUploads)
{
    const uint32_t sizes[2] = {16, 32};
    uint32_t ids[2] = {};
    m_Device->CreateComputeConstantBuffers(2, sizes, ids);
    EXPECT_NE(0u, ids[0]);
    EXPECT_NE(ids[0], ids[1]);
    const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Both uploads lie one after the other in values: 16 bytes for the first buffer and 32 for the
    // second, 48 in all, which is the 12 floats.
    const uint32_t offsets[2] = {0, 16};
    // The first buffer goes to bind point 1; the -1 gives the second none.
    const int bindPoints[2] = {1, -1};
    m_Device->UpdateComputeConstantBuffers(2, ids, 3, reinterpret_cast<const uint8_t*>(values), sizes, offsets,
        bindPoints);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &bound);
    // The driver is asked what is bound at point 1, and the answer must be the GL buffer that the
    // device keeps under the first id.
    EXPECT_EQ(GLint(m_Device->GetComputeState().constantBuffers.at(ids[0])->GetName()), bound);
    m_Device->DestroyComputeConstantBuffers(2, ids);
    // Destroying also zeroes the caller's ids, so they can't be used again by mistake.
    EXPECT_EQ(0u, ids[0]);
    EXPECT_EQ(0u, ids[1]);
    EXPECT_TRUE(m_Device->GetComputeState().constantBuffers.empty());
}
} // namespace

namespace
{
// Holds one uniform block, one storage buffer and one image, each with a different binding number,
// so that a mix-up between the kinds would show.
const char* const kResourcesKernel = "#version 310 es\n"
                                     "layout(local_size_x = 1) in;\n"
                                     "layout(std140, binding = 2) uniform Params { vec4 scale; };\n"
                                     "layout(std430, binding = 3) buffer Results { vec4 v[]; };\n"
                                     "layout(rgba8, binding = 1) writeonly uniform highp image2D target;\n"
                                     "void main() { v[0] = scale; imageStore(target, ivec2(0), scale); }\n";

TEST_F(ComputeMesaTests, AKernelsListsAreRebuiltFromItsProgramOrMatchedByName)
{
    void* program = Program(kResourcesKernel);
    ComputeKernelResources rebuilt;
    rebuilt.buffers.push_back(ComputeKernelResource());   // dropped: the program decides
    // With false as the last argument the lists are filled from the linked program, whatever they
    // held before. Params has a size of 16, one vec4.
    m_Device->ResolveComputeProgramResources(program, &rebuilt, nullptr, nullptr, false);
    ASSERT_EQ(1u, rebuilt.constantBuffers.size());
    EXPECT_EQ("Params", std::string(rebuilt.constantBuffers[0].name.c_str()));
    EXPECT_EQ(16, rebuilt.constantBuffers[0].size);
    ASSERT_EQ(1u, rebuilt.buffers.size());
    EXPECT_EQ("Results", std::string(rebuilt.buffers[0].name.c_str()));
    EXPECT_EQ(3, rebuilt.buffers[0].bindPoint);
    ASSERT_EQ(1u, rebuilt.images.size());
    EXPECT_EQ("target", std::string(rebuilt.images[0].name.c_str()));
    EXPECT_EQ(1, rebuilt.images[0].bindPoint);

    ComputeKernelResources named;
    named.buffers.resize(2);
    named.buffers[0].name = "Missing";
    // The 7 is a stale value that has to be replaced: a name the program doesn't know gets -1. The
    // entry stays in the list, so the positions of the others don't shift.
    named.buffers[0].bindPoint = 7;
    named.buffers[1].name = "Results";
    named.images.resize(1);
    named.images[0].name = "target";
    m_Device->ResolveComputeProgramResources(program, &named, nullptr, nullptr, true);
    EXPECT_EQ(-1, named.buffers[0].bindPoint);
    EXPECT_EQ("Missing", std::string(named.buffers[0].name.c_str()));
    EXPECT_EQ(3, named.buffers[1].bindPoint);
    EXPECT_EQ(1, named.images[0].bindPoint);
    // Matching by name fills in the given entries and adds none, so the program's Params block
    // does not appear.
    EXPECT_TRUE(named.constantBuffers.empty());
}
} // namespace

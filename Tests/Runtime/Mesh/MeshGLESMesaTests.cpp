// A mesh drawn through the OpenGL ES device on Mesa: its buffers come from
// Mesh::GetMeshBuffers, the draw from DrawBuffers with a minimal GLSL program
// of the test, into a 64 x 64 headless surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/HeadlessGLESHooks.h"

namespace
{
constexpr int kSize = 64;

const char* const kProgram = "#version 300 es\n"
                             "#ifdef VERTEX\n"
                             "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vColor;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vColor = in_COLOR0; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "precision mediump float;\nin vec4 vColor;\nout vec4 color;\n"
                             "void main() { color = vColor; }\n"
                             "#endif\n";

// The triangle in clip space, and whether a pixel centre lies well inside it
// (or well outside), by its own edge functions.
const Vector3f kTriangle[3] = {Vector3f(-0.8f, -0.8f, 0.0f), Vector3f(0.8f, -0.8f, 0.0f), Vector3f(0.0f, 0.8f, 0.0f)};

float Edge(const Vector3f& a, const Vector3f& b, float x, float y)
{
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// The centre of pixel `p` in clip space.
float PixelCentre(int p)
{
    return (float(p) + 0.5f) / kSize * 2.0f - 1.0f;
}

// +1 well inside, -1 well outside, 0 near an edge, for a point in clip space.
int ClassifyPoint(float x, float y)
{
    const float margin = 0.08f;
    float smallest = 1e9f;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f& a = kTriangle[i];
        const Vector3f& b = kTriangle[(i + 1) % 3];
        const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        smallest = std::fmin(smallest, Edge(a, b, x, y) / length);
    }
    if (smallest > margin)
        return 1;
    if (smallest < -margin)
        return -1;
    return 0;
}

int Classify(int px, int py)
{
    return ClassifyPoint(PixelCentre(px), PixelCentre(py));
}

class MeshGLESMesaTests : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        HeadlessGLESHooks::Install(kSize, kSize);
        SetSelectedRenderingAPI(3);
        CreateTextureMap();
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        GlslProgramSetupGLES setup;
        setup.channels = &m_Channels;
        setup.shaderName = "Test/MeshColor";
        m_Program = std::make_unique<GlslGpuProgramGLES>(4, kProgram, setup);
        ASSERT_TRUE(m_Program->IsSupported());
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            m_Device->SetShadersThreadable(nullptr, nullptr, nullptr);
            m_Program.reset();
            SetGfxDevice(nullptr);
            KEMRA_DELETE(m_Device, kMemGfxDevice);
        }
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        DestroyTextureMap();
        GetGraphicsCaps() = GraphicsCaps();
    }

    // Starts a frame cleared to black with the test's program and no culling,
    // depth test or blending.
    void BeginDraw()
    {
        m_Device->BeginFrame();
        RenderTargetSetup setup = {};
        setup.color[0] = m_Device->GetBackBufferColorSurface();
        setup.depth = m_Device->GetBackBufferDepthSurface();
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
        // No culling and no depth test: the program alone decides the pixels.
        GfxRasterState raster;
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = false;
        depth.depthFunc = 0;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        GfxBlendState blend;
        for (uint8_t& mask : blend.renderTargetWriteMask)
            mask = 0xF;
        blend.srcBlend = 1;
        blend.srcBlendAlpha = 1;
        m_Device->SetBlendState(m_Device->CreateBlendState(blend));
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(7, black, 1.0f, 0);
        GpuProgram* programs[kShaderStageCount] = {nullptr, m_Program.get()};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    }

    // Ends the frame; answers its pixels.
    std::vector<ColorRGBA32> EndDraw()
    {
        std::vector<ColorRGBA32> pixels(kSize * kSize);
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }

    // Clears to black and draws the first sub-mesh of `mesh`; answers the pixels.
    std::vector<ColorRGBA32> Draw(Mesh& mesh)
    {
        BeginDraw();
        MeshBuffers buffers;
        EXPECT_TRUE(mesh.GetMeshBuffers(buffers, m_Channels.GetSourceMap()));
        DrawBuffersRange range;
        mesh.GetSubMesh(range, 0, true);
        m_Device->DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
            buffers.vertexDeclaration, m_Channels);
        return EndDraw();
    }

    void ExpectTriangleOf(const std::vector<ColorRGBA32>& pixels, ColorRGBA32 inside)
    {
        int insideCount = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const int where = Classify(x, y);
                const ColorRGBA32 pixel = pixels[size_t(y) * kSize + x];
                const ColorRGBA32 expected = where > 0 ? inside : ColorRGBA32(0, 0, 0, 255);
                if (where == 0)
                    continue;
                insideCount += where > 0;
                EXPECT_TRUE(pixel.r == expected.r && pixel.g == expected.g && pixel.b == expected.b)
                    << x << "," << y << ": " << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
            }
        EXPECT_GT(insideCount, 500);
    }

    GfxDeviceGLES* m_Device = nullptr;
    ChannelAssigns m_Channels;
    std::unique_ptr<GlslGpuProgramGLES> m_Program;
};
} // namespace

TEST_F(MeshGLESMesaTests, AOneTriangleMeshDrawsItsVertexColourAndANewColourAfterSetColors)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
    Mesh* mesh = new (memory) Mesh(kMemBaseObject);
    mesh->SetName("Triangle");
    mesh->SetVertices(kTriangle, 3);
    const ColorRGBAf red[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1)};
    mesh->SetColors(red, 3);
    const int32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles(indices, 3, 0));
    ExpectTriangleOf(Draw(*mesh), ColorRGBA32(255, 0, 0, 255));

    const ColorRGBAf green[3] = {ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1)};
    mesh->SetColors(green, 3);
    ExpectTriangleOf(Draw(*mesh), ColorRGBA32(0, 255, 0, 255));

    mesh->MainThreadCleanup();
    mesh->~Mesh();
    KEMRA_FREE(kMemBaseObject, memory);
}

TEST_F(MeshGLESMesaTests, AnUnreadableMeshStillDrawsFromItsDeviceBuffers)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
    Mesh* mesh = new (memory) Mesh(kMemBaseObject);
    mesh->SetVertices(kTriangle, 3);
    const ColorRGBA32 blue[3] = {ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255)};
    mesh->SetColors32(blue, 3);
    const int32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles(indices, 3, 0));
    mesh->SetIsReadable(false);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(nullptr, mesh->GetVertexData().GetDataPtr());
    ExpectTriangleOf(Draw(*mesh), ColorRGBA32(0, 0, 255, 255));
    mesh->MainThreadCleanup();
    mesh->~Mesh();
    KEMRA_FREE(kMemBaseObject, memory);
}

namespace
{
// A vertex of the dynamic-buffer draws: a clip-space position and a colour.
struct ColoredVertex
{
    Vector3f position;
    ColorRGBA32 color;
};

// The quads of the dynamic-buffer draw: two squares on the right half, in clip space.
struct Square
{
    float x0, y0, x1, y1;
};
const Square kSquares[2] = {{0.1f, 0.1f, 0.7f, 0.7f}, {0.1f, -0.7f, 0.7f, -0.1f}};

// +1 well inside one of the squares, -1 well outside both, 0 near an edge.
int ClassifySquares(int px, int py)
{
    const float x = PixelCentre(px), y = PixelCentre(py);
    const float margin = 0.08f;
    int result = -1;
    for (const Square& s : kSquares)
    {
        const float inside = std::fmin(std::fmin(x - s.x0, s.x1 - x), std::fmin(y - s.y0, s.y1 - y));
        if (inside > margin)
            return 1;
        if (inside > -margin)
            result = 0;
    }
    return result;
}
} // namespace

TEST_F(MeshGLESMesaTests, DynamicChunksOfOneFrameDrawFromTheAppendedBuffer)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDynamicBufferAppend) << "Mesa maps buffer ranges";
    // Buffers just large enough for one frame's chunks: a frame that did not
    // rewind would move on to a second buffer.
    GenericDynamicVBO vbo(*m_Device, 2, 256, 64);
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    VertexDeclaration* declaration =
        GetMeshVertexFormatManager().GetFormatForChannelMask(channels)->GetVertexDeclaration(channels);
    ASSERT_NE(nullptr, declaration);
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255);
    // A hundred frames: every one rewrites the same buffers from offset 0.
    for (int frame = 0; frame < 100; ++frame)
    {
        SCOPED_TRACE(frame);
        vbo.NewFrame(DynamicVBO::AdvanceFrame());
        BeginDraw();
        // A triangle list, shifted into the left half.
        DynamicVBOChunkHandle triangle;
        ASSERT_TRUE(vbo.GetChunk(sizeof(ColoredVertex), 3, 3, kPrimitiveTriangles, &triangle));
        ColoredVertex* vertices = static_cast<ColoredVertex*>(triangle.vbPtr);
        for (int i = 0; i < 3; ++i)
            vertices[i] = {Vector3f(kTriangle[i].x * 0.5f - 0.5f, kTriangle[i].y, 0.0f), red};
        const uint16_t indices[3] = {0, 1, 2};
        std::memcpy(triangle.ibPtr, indices, sizeof(indices));
        vbo.ReleaseChunk(triangle, 3, 3);
        // Ten quad corners: two squares, and two corners that make no quad.
        DynamicVBOChunkHandle quads;
        ASSERT_TRUE(vbo.GetChunk(sizeof(ColoredVertex), 10, 0, kPrimitiveQuads, &quads));
        ColoredVertex* corners = static_cast<ColoredVertex*>(quads.vbPtr);
        for (int q = 0; q < 2; ++q)
        {
            const Square& s = kSquares[q];
            corners[4 * q + 0] = {Vector3f(s.x0, s.y0, 0), green};
            corners[4 * q + 1] = {Vector3f(s.x1, s.y0, 0), green};
            corners[4 * q + 2] = {Vector3f(s.x1, s.y1, 0), green};
            corners[4 * q + 3] = {Vector3f(s.x0, s.y1, 0), green};
        }
        corners[8] = {Vector3f(-1, -1, 0), green};
        corners[9] = {Vector3f(1, 1, 0), green};
        vbo.ReleaseChunk(quads, 10, 0);
        vbo.DrawChunk(triangle, m_Channels, channels, declaration, nullptr, 0);
        vbo.DrawChunk(quads, m_Channels, channels, declaration, nullptr, 0);
        const std::vector<ColorRGBA32> pixels = EndDraw();

        int redCount = 0, greenCount = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const ColorRGBA32 pixel = pixels[size_t(y) * kSize + x];
                // The triangle, drawn at half width in the left half: the
                // pixel centre mapped back to full width.
                const int left = ClassifyPoint((PixelCentre(x) + 0.5f) * 2.0f, PixelCentre(y));
                const int right = ClassifySquares(x, y);
                if (left == 0 || right == 0)
                    continue;
                const ColorRGBA32 expected = left > 0 ? red : right > 0 ? green : ColorRGBA32(0, 0, 0, 255);
                redCount += left > 0;
                greenCount += right > 0;
                EXPECT_TRUE(pixel.r == expected.r && pixel.g == expected.g && pixel.b == expected.b)
                    << x << "," << y << ": " << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
            }
        EXPECT_GT(redCount, 150);
        EXPECT_GT(greenCount, 300);
        ASSERT_EQ(1u, vbo.GetVertexBufferCount());
        ASSERT_EQ(1u, vbo.GetIndexBufferCount());
    }
}

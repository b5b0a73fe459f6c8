// The immediate mesh draw on the OpenGL ES device through Mesa, read back
// from the headless surface: every sub-mesh for -1, and a subset index out
// of range clamped into the sub-meshes.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/Mesh/Mesh.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLESRedProgram.h"

namespace
{
// The left half of the surface as two sub-meshes: 0 the lower-left
// triangle, 1 the upper-right one.
const Vector3f kQuad[4] = {Vector3f(-1, -1, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(-1, 1, 0)};
// Both triangles share the edge from vertex 1 to vertex 3, so together they cover the quad without
// overlapping.
const int32_t kLowerLeft[3] = {0, 1, 3};
const int32_t kUpperRight[3] = {1, 2, 3};

// Owns the program and the mesh for one test. Both are made after the device has started and are
// gone before the base class takes the device down.
class DrawUtilGLESMesaTests : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        StartDevice(3);
        GlslProgramSetupGLES setup;
        setup.channels = &m_Channels;
        setup.shaderName = "Test/Red";
        m_Program = new GlslGpuProgramGLES(4, kGLESRedProgram, setup);
        ASSERT_TRUE(m_Program->IsSupported());
        // The mesh is constructed in place in memory from the engine's allocator, so a plain
        // delete would not match; TearDown runs the clean-up, the destructor and the free by hand,
        // in that order.
        void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
        m_Mesh = new (memory) Mesh(kMemBaseObject);
        m_Mesh->SetVertices(kQuad, 4);
        m_Mesh->SetSubMeshCount(2, false);
        ASSERT_TRUE(m_Mesh->SetTriangles(kLowerLeft, 3, 0));
        ASSERT_TRUE(m_Mesh->SetTriangles(kUpperRight, 3, 1));
    }
    void TearDown() override
    {
        {
            // Unbinds the program that the last draw set, since it is deleted a few lines below.
            m_Device->SetShadersThreadable(nullptr, nullptr, nullptr);
            m_Mesh->MainThreadCleanup();
            m_Mesh->~Mesh();
            KEMRA_FREE(kMemBaseObject, m_Mesh);
            delete m_Program;
        }
        GLESDeviceFixture::TearDown();
    }

    // Clears to black, draws the subset with the red program and answers the pixels.
    std::vector<ColorRGBA32> DrawNow(int subset)
    {
        m_Device->BeginFrame();
        m_Device->SetRenderTargets(BackBufferSetup());
        m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
        GfxRasterState raster;
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = false;
        depth.depthFunc = 0;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(7, black, 1.0f, 0);
        // Slot 0 stays empty and the program goes into slot 1; the slots after it are null through
        // the initializer.
        GpuProgram* programs[kShaderStageCount] = {nullptr, m_Program};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        DrawUtil::DrawMeshNow(*m_Mesh, subset, Matrix4x4f::Identity(), m_Channels);
        std::vector<ColorRGBA32> pixels(kSize * kSize);
        // Read back before the frame ends. EXPECT is used because gtest's fatal ASSERT macros work
        // only in functions that return void.
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }

    static bool IsRed(const std::vector<ColorRGBA32>& pixels, int x, int y)
    {
        // Pixels are stored row by row, so (3, 7) is found at 7 * kSize + 3.
        const ColorRGBA32& pixel = pixels[size_t(y) * kSize + x];
        return pixel.r == 255 && pixel.g == 0 && pixel.b == 0;
    }

    // Handed to the program's setup by address and passed to DrawMeshNow as well, so both work
    // with the same channels.
    ChannelAssigns m_Channels;
    GlslGpuProgramGLES* m_Program = nullptr;
    Mesh* m_Mesh = nullptr;
};
}

TEST_F(DrawUtilGLESMesaTests, EverySubsetOrAClampedOneIsDrawnIntoTheSurface)
{
    const struct
    {
        // Only -1 selects both sub-meshes. Other values are clamped to 0 and 1: 5 draws sub-mesh
        // 1, and -2 draws sub-mesh 0 rather than counting as a second way to ask for both.
        int subset;
        bool lowerLeft, upperRight;
    } cases[] = {
        {-1, true, true},
        {0, true, false},
        {1, false, true},
        {5, false, true},
        {-2, true, false},
    };
    for (const auto& c : cases)
    {
        const std::vector<ColorRGBA32> pixels = DrawNow(c.subset);
        // The two probes sit in opposite corners of the quad, away from the shared diagonal, so
        // each one answers for a single triangle.
        EXPECT_EQ(c.lowerLeft, IsRed(pixels, 0, 0)) << c.subset;
        EXPECT_EQ(c.upperRight, IsRed(pixels, 3, 7)) << c.subset;
        // Outside the quad nothing is drawn.
        for (int y = 0; y < kSize; ++y)
            for (int x = 5; x < kSize; ++x)
                EXPECT_FALSE(IsRed(pixels, x, y)) << c.subset << " at " << x << "," << y;
    }
}

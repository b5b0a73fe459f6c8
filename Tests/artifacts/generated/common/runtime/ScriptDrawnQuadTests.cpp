// A quad built from script draws through the built-in colour shader into a
// Mesa pbuffer: the mesh, the material, SetPass and the immediate mesh draw
// all go through their natives with script objects and script arrays, as a
// script's calls reach them, and the image read back is compared with the
// quad's own coverage. The engine assembly declares no Mesh or Material
// class yet, so the script objects the constructors bind are of
// KemraEngine.Object, as in the other binding tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineGLBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineMeshBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRendererBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineShaderBindings.h"

namespace
{
constexpr int kSize = 64;
const ColorRGBA32 kClear(0, 0, 255, 255);
const ColorRGBA32 kRed(255, 0, 0, 255);

// Corners off the pixel grid, in clip space (the matrices stay identity):
// the reference below decides each pixel from them.
const Vector3f kCorners[4] = {
    Vector3f(-0.61f, -0.47f, 0.0f), Vector3f(0.38f, -0.47f, 0.0f), Vector3f(0.38f, 0.72f, 0.0f),
    Vector3f(-0.61f, 0.72f, 0.0f)};
const int32_t kTriangles[6] = {0, 1, 2, 0, 2, 3};

class ScriptDrawnQuad : public BindingsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BindingsTest::SetUp());
        HeadlessGLESHooks::Install(kSize, kSize);
        SetSelectedRenderingAPI(3);
        CreateTextureMap();
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
    }

    void TearDown() override
    {
        {
            // The mesh's buffers and the shader's programs go before the device.
            DestroyOwned();
            GetImmediateDrawState() = ImmediateDrawState{};
            if (m_Device != nullptr)
            {
                m_Device->SetShadersThreadable(nullptr, nullptr, nullptr);
                SetGfxDevice(nullptr);
                KEMRA_DELETE(m_Device, kMemGfxDevice);
            }
            HeadlessGLESHooks::Release();
            SetSelectedRenderingAPI(0);
            DestroyTextureMap();
        }
        BindingsTest::TearDown();
    }

    static ScriptingObjectPtr NewScriptObject(const char* className)
    {
        ScriptingClassPtr klass = covane::ClassFromFullName(className);
        EXPECT_NE(nullptr, klass) << className;
        return ScriptingNewObject(klass);
    }

    template<class T>
    static ScriptingArrayPtr NewArray(const char* elementClass, const T* values, int count)
    {
        ScriptingArrayPtr array = ScriptingNewArray(covane::ClassFromFullName(elementClass), count);
        std::memcpy(covane::ArrayElements(array), values, sizeof(T) * size_t(count));
        return array;
    }

    // What a script's `new Mesh()`, `vertices = ...`, `triangles = ...` reach.
    ScriptingObjectPtr MeshFromScript()
    {
        ScriptingObjectPtr mesh = NewScriptObject("KemraEngine.Object");
        Mesh_CUSTOM_Internal_Create(mesh);
        auto* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(mesh));
        EXPECT_NE(nullptr, native);
        if (native == nullptr)
            return nullptr;
        Own(*native);
        Mesh_Set_Custom_PropVertices(mesh, NewArray("KemraEngine.Vector3", kCorners, 4));
        Mesh_Set_Custom_PropTriangles(mesh, NewArray("System.Int32", kTriangles, 6));
        return mesh;
    }

    // `new Material(Shader)` over a shader of Data/Shaders, "_Color" set.
    ScriptingObjectPtr MaterialFromScript(const char* shaderFile, const ColorRGBAf& color)
    {
        std::string error;
        Shader* shader = shadertests::NewPackedShader(ReadDataShaderSource(shaderFile), error);
        EXPECT_NE(nullptr, shader) << error;
        if (shader == nullptr)
            return nullptr;
        Own(*shader);
        EXPECT_TRUE(shader->IsSupported());
        ScriptingObjectPtr material = NewScriptObject("KemraEngine.Object");
        Material_CUSTOM_Internal_CreateWithShader(material, ScriptingObjectFromNative(shader));
        auto* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(material));
        EXPECT_NE(nullptr, native);
        if (native == nullptr)
            return nullptr;
        Own(*native);
        Material_CUSTOM_INTERNAL_CALL_SetColor(material, Shader_CUSTOM_PropertyToID(covane::StringNew("_Color")),
            const_cast<ColorRGBAf*>(&color));
        return material;
    }

    // The built-in colour shader, "_Color" red.
    ScriptingObjectPtr RedMaterialFromScript()
    {
        return MaterialFromScript("Internal-Colored.shader", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    }

    void ClearTarget()
    {
        m_Device->BeginFrame();
        m_Device->SetRenderTargets(BackBufferTargetSetup(*m_Device));
        m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
        const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_Device->Clear(7, clear, 1.0f, 0);
    }

    std::vector<ColorRGBA32> ReadBack()
    {
        std::vector<ColorRGBA32> pixels(size_t(kSize) * kSize);
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }

    GfxDeviceGLES* m_Device = nullptr;
};

// A corner's window coordinate along one axis, in pixels from the bottom left.
float Window(float clip)
{
    return (clip + 1.0f) * 0.5f * float(kSize);
}

struct Coverage
{
    bool inside;
    bool edge; // the centre lies within a pixel of an edge: the rasteriser's rule decides
};

// The quad is a rectangle in window space: a pixel centre is inside when it
// lies between its edges.
Coverage CoverageAt(int x, int y)
{
    const float cx = float(x) + 0.5f;
    const float cy = float(y) + 0.5f;
    const float left = Window(kCorners[0].x), right = Window(kCorners[1].x);
    const float bottom = Window(kCorners[0].y), top = Window(kCorners[2].y);
    const float distance = std::fmin(std::fmin(std::fabs(cx - left), std::fabs(cx - right)),
        std::fmin(std::fabs(cy - bottom), std::fabs(cy - top)));
    return Coverage{cx > left && cx < right && cy > bottom && cy < top, distance < 1.0f};
}

std::string Describe(const ColorRGBA32& pixel)
{
    return "(" + std::to_string(pixel.r) + ", " + std::to_string(pixel.g) + ", " + std::to_string(pixel.b) + ", " +
        std::to_string(pixel.a) + ")";
}
}

TEST_F(ScriptDrawnQuad, ARedQuadFromScriptCoversExactlyItsPixels)
{
    ScriptingObjectPtr mesh = MeshFromScript();
    ASSERT_NE(nullptr, mesh);
    ScriptingObjectPtr material = RedMaterialFromScript();
    ASSERT_NE(nullptr, material);
    Matrix4x4f identity;
    identity.SetIdentity();

    ClearTarget();
    LogCapture log;
    {
        ASSERT_TRUE(Material_CUSTOM_SetPass(material, 0));
        Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(mesh, &identity, -1);
    }
    EXPECT_EQ(0u, log.Count()) << (log.Count() != 0 ? log.Entries()[0].message : "");
    const std::vector<ColorRGBA32> pixels = ReadBack();

    int differing = 0;
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const Coverage coverage = CoverageAt(x, y);
            if (coverage.edge)
                continue;
            const ColorRGBA32& want = coverage.inside ? kRed : kClear;
            const ColorRGBA32& got = pixels[size_t(y) * kSize + x];
            covered += coverage.inside ? 1 : 0;
            if (!(got == want))
            {
                ++differing;
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << Describe(got) << ", not " << Describe(want);
            }
        }
    }
    const ColorRGBA32& centre = pixels[size_t(kSize / 2) * kSize + kSize / 2 - 8];
    const ColorRGBA32& corner = pixels[0];
    std::printf("centre pixel %s, corner pixel %s, %d of the quad's inner pixels covered, %d differing pixels\n",
        Describe(centre).c_str(), Describe(corner).c_str(), covered, differing);
    EXPECT_GT(covered, 900);
    EXPECT_EQ(0, differing);
    EXPECT_TRUE(centre == kRed);
    EXPECT_TRUE(corner == kClear);
}

// An image effect's quad: GL's immediate quad over the orthographic unit
// square, drawn with the pass a script set up. The colour shader culls back
// faces and front faces wind clockwise, so the corners go round that way.
TEST_F(ScriptDrawnQuad, AnImmediateQuadOverTheUnitSquareCoversItsPixelsExactly)
{
    ScriptingObjectPtr material = MaterialFromScript("Unlit-Color.shader", ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    ASSERT_NE(nullptr, material);
    ClearTarget();
    LogCapture log;
    {
        ASSERT_TRUE(Material_CUSTOM_SetPass(material, 0));
        GL_CUSTOM_LoadOrtho();
        GL_CUSTOM_Begin(7);
        GL_CUSTOM_Vertex3(0.25f, 0.25f, 0.0f);
        GL_CUSTOM_Vertex3(0.25f, 0.75f, 0.0f);
        GL_CUSTOM_Vertex3(0.75f, 0.75f, 0.0f);
        GL_CUSTOM_Vertex3(0.75f, 0.25f, 0.0f);
        GL_CUSTOM_End();
    }
    EXPECT_EQ(0u, log.Count()) << (log.Count() != 0 ? log.Entries()[0].message : "");
    const std::vector<ColorRGBA32> pixels = ReadBack();
    const ColorRGBA32 quad(51, 102, 153, 255);
    int inside = 0;
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const bool covered = x >= 16 && x <= 47 && y >= 16 && y <= 47;
            inside += covered ? 1 : 0;
            const ColorRGBA32& got = pixels[size_t(y) * kSize + x];
            if (!(got == (covered ? quad : kClear)) && ++differing <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << Describe(got);
        }
    EXPECT_EQ(1024, inside);
    EXPECT_EQ(0, differing) << "the centre is " << Describe(pixels[size_t(kSize / 2) * kSize + kSize / 2]);
}

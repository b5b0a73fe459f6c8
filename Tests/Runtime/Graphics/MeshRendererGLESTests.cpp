// A game object with a mesh filter and a mesh renderer drawn through the
// OpenGL ES device on Mesa into a 64 x 64 pbuffer: the helpers clear the
// target, the renderer's material sets its pass and the renderer draws its
// mesh. The read-back is written as meshrenderer.png beside the program and
// every pixel centre is compared with what the quad's own placement gives.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace
{
constexpr int kSize = 64;

// One pass writing "_Color" through the model-view-projection; its own
// default is red, so only the material's value can make the quad green.
const char* const kSolidShader =
    "Shader \"Test/MeshRendererSolid\" {\n"
    "    Properties { _Color (\"Color\", Color) = (1, 0, 0, 1) }\n"
    "    SubShader {\n"
    "        Pass {\n"
    "            Cull Off\n"
    "            Program \"vp\" {\n"
    "                SubProgram \"gles3 \" {\n"
    "\"#ifdef VERTEX\n"
    "#version 300 es\n"
    "in highp vec4 in_POSITION0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "void main ()\n{\n    gl_Position = glstate_matrix_mvp * in_POSITION0;\n}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 300 es\n"
    "uniform lowp vec4 _Color;\n"
    "layout(location = 0) out lowp vec4 SV_Target0;\n"
    "void main ()\n{\n    SV_Target0 = _Color;\n}\n"
    "#endif\n"
    "\"\n"
    "                }\n"
    "            }\n"
    "            Program \"fp\" {\n"
    "                SubProgram \"gles3 \" { }\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "    Fallback Off\n"
    "}\n";

// The quad over the left half of clip space: x in [-1, 0], y in [-1, 1].
const Vector3f kQuad[4] = {Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
    Vector3f(-1.0f, 1.0f, 0.0f)};

// Whether the centre of pixel (px, py) lies inside the quad, from the quad's
// own corners and the viewport mapping of clip space onto the target.
bool InsideQuad(int px, int py)
{
    const float x = (float(px) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float y = (float(py) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    return x > kQuad[0].x && x < kQuad[1].x && y > kQuad[0].y && y < kQuad[2].y;
}

// Rows as GL reads them (bottom first), written top row first.
void WritePNG(const std::filesystem::path& path, const std::vector<ColorRGBA32>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -kSize * 4, nullptr);
}

class MeshRendererGLES : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        // With the shader layer's override preparation: renderers' property blocks reach the device.
        HeadlessGLESHooks::Install(kSize, kSize, &PrepareGpuProgramOverrideValues);
        SetSelectedRenderingAPI(3);
        CreateTextureMap();
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        std::string error;
        shadertests::s_ErrorShader =
            shadertests::NewPackedShader(ReadDataShaderSource("Internal-ErrorShader.shader"), error);
        ASSERT_NE(nullptr, shadertests::s_ErrorShader) << error;
        SetShaderAssetHooks(&shadertests::kBuiltins);
    }

    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectImmediate(m_GameObject, false);
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        SetShaderAssetHooks(nullptr);
        if (shadertests::s_ErrorShader != nullptr)
            DeleteObject(shadertests::s_ErrorShader);
        Shader::CleanupDefaultShader();
        shadertests::s_ErrorShader = nullptr;
        if (m_Device != nullptr)
        {
            SetGfxDevice(nullptr);
            KEMRA_DELETE(m_Device, kMemGfxDevice);
        }
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        DestroyTextureMap();
        GetGraphicsCaps() = GraphicsCaps();
    }

    template<class T>
    T& Keep(T* object)
    {
        m_Objects.push_back(object);
        return *object;
    }

    Mesh& NewQuadMesh()
    {
        Mesh& mesh = Keep(static_cast<Mesh*>(
            CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        mesh.Reset();
        mesh.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh.SetVertices(kQuad, 4);
        const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh.SetTriangles(triangles, 6, 0));
        return mesh;
    }

    // Draws the quad through a renderer in `material` (its "_Color" set to
    // green; a `blockColor` of the renderer's property block over it) and
    // checks every pixel; the read-back goes to `pictureName`.
    void DrawQuadAndCheck(Material& material, const char* pictureName, const ColorRGBAf* blockColor = nullptr);

    GfxDeviceGLES* m_Device = nullptr;
    Kemra::GameObject* m_GameObject = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

void MeshRendererGLES::DrawQuadAndCheck(Material& material, const char* pictureName, const ColorRGBAf* blockColor)
{
    material.SetColor(FastPropertyName::IDFromName("_Color"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    m_GameObject = CreateGameObject("Quad", "Transform");
    auto* filter = static_cast<MeshFilter*>(AddComponent(*m_GameObject, MeshFilter::kClassID, nullptr, nullptr));
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(*m_GameObject, MeshRenderer::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, filter);
    ASSERT_NE(nullptr, renderer);
    Mesh& mesh = NewQuadMesh();
    filter->SetSharedMesh(&mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(0, &material);
    ASSERT_EQ(&mesh, renderer->GetCachedMesh());
    Material* drawn = renderer->GetMaterial(0);
    ASSERT_EQ(&material, drawn);
    if (blockColor != nullptr)
    {
        ShaderPropertySheet* block = renderer->GetWritablePropertyBlock();
        block->SetVector(FastPropertyName::IDFromName("_Color"),
            Vector4f(blockColor->r, blockColor->g, blockColor->b, blockColor->a));
        block->ComputeHash();
    }
    const ColorRGBA32 inside = blockColor != nullptr ? ColorRGBA32(uint8_t(blockColor->r * 255.0f + 0.5f),
                                                          uint8_t(blockColor->g * 255.0f + 0.5f),
                                                          uint8_t(blockColor->b * 255.0f + 0.5f), 255)
                                                     : ColorRGBA32(0, 255, 0, 255);

    std::vector<ColorRGBA32> pixels(kSize * kSize);
    {
        m_Device->BeginFrame();
        m_Device->SetRenderTargets(BackBufferTargetSetup(*m_Device));
        m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        // Something other than black first, so the clear is seen to reach every pixel.
        const float white[4] = {1, 1, 1, 1};
        m_Device->Clear(kGfxClearAll, white, 1.0f, 0);
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetShaderPassContext());
        const ChannelAssigns* channels = drawn->SetPass(0, GetShaderPassContext());
        ASSERT_NE(nullptr, channels);
        renderer->Render(0, *channels);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
    }
    WritePNG(std::filesystem::canonical("/proc/self/exe").parent_path() / pictureName, pixels);

    int green = 0;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const ColorRGBA32 want = InsideQuad(x, y) ? inside : ColorRGBA32(0, 0, 0, 255);
            const ColorRGBA32& p = pixels[size_t(y) * kSize + x];
            green += InsideQuad(x, y) ? 1 : 0;
            EXPECT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b)
                << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
        }
    }
    // The rule above must itself give the left half.
    EXPECT_EQ(kSize * kSize / 2, green);
    EXPECT_TRUE(InsideQuad(31, 0) && !InsideQuad(32, 63));
}

TEST_F(MeshRendererGLES, AMeshRendererDrawsItsFiltersQuadInItsMaterialsColour)
{
    std::string error;
    Shader& shader = Keep(shadertests::NewPackedShader(kSolidShader, error));
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(shader.IsSupported());
    DrawQuadAndCheck(Keep(Material::CreateMaterial(&shader, 0)), "meshrenderer.png");
}

// A material made from shader text at run time, as scripts make them: its
// sub-programs are typed by their platform as the packed ones are.
TEST_F(MeshRendererGLES, AMaterialMadeFromShaderTextDrawsTheSame)
{
    Material& material = Keep(Material::CreateWithShaderSource(kSolidShader, 0));
    ASSERT_NE(nullptr, material.GetShader());
    Keep(material.GetShader());
    ASSERT_TRUE(material.GetShader()->IsSupported());
    DrawQuadAndCheck(material, "meshrenderer-text.png");
}

// A renderer's property block goes over its material's values for its own
// draws: the quad takes the block's colour.
TEST_F(MeshRendererGLES, ARenderersPropertyBlockColourGoesOverItsMaterials)
{
    std::string error;
    Shader& shader = Keep(shadertests::NewPackedShader(kSolidShader, error));
    ASSERT_TRUE(error.empty()) << error;
    const ColorRGBAf blue(0.0f, 0.0f, 1.0f, 1.0f);
    DrawQuadAndCheck(Keep(Material::CreateMaterial(&shader, 0)), "meshrenderer-block.png", &blue);
}

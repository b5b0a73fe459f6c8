// The effects' passes drawn by Mesa: the pixels read back are compared
// with what the shaders' stated formulas give.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "Game/Effects/DepthOfFieldEffects.h"
#include "Game/Effects/EffectDrawing.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "ScriptAPI/rendering/Graphics.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace posteffects
{
namespace
{
// One size for the headless surface, the test's render texture and the texture read back, so
// pixels map one to one.
constexpr int kSize = 8;

// Swaps the recording device of the base fixture for a real GLES device, so that passes produce
// pixels. The script-side recording stays in place, which lets a test check both blits and
// colours.
class PostEffectsGpuTest : public PostEffectsTest
{
protected:
    void SetUp() override
    {
        // The base goes first, as it saves the device to return to and sets the capabilities; the
        // GLES device then takes the place of the recording one.
        PostEffectsTest::SetUp();
        {
            // The hooks have to be in place before the device is created below.
            HeadlessGLESHooks::Install(kSize, kSize);
            SetSelectedRenderingAPI(3);
            CreateTextureMap();
            m_Gles = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            ASSERT_NE(nullptr, m_Gles);
            SetGfxDevice(m_Gles);
        }
        // The old mapper is kept to be put back, and the test runs with a fresh one that holds
        // just the copy shader added below.
        m_PreviousMapper = GetManagerFromContext(kScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectFromClassID(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kScriptMapper, m_Mapper);
        // Graphics.Blit's copy finds its shader through the mapper.
        std::ifstream in(FindSourceTreeFolder("Data/Shaders") / "Internal-BlitCopy.shader", std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        ::Shader* copy = shadertests::NewPackedShader(source, error);
        ASSERT_NE(nullptr, copy) << error;
        Own(*copy);
        copy->ParseIfNeeded();
        m_Mapper->AddShader(copy, copy->GetName());
    }
    void TearDown() override
    {
        // The base comes first here too: it destroys the test's objects and empties the texture
        // pool while the GLES device is still alive.
        PostEffectsTest::TearDown();
        // Restored before the test's own mapper is deleted, so the context does not keep a
        // dangling pointer.
        SetManagerInContext(kScriptMapper, m_PreviousMapper);
        DeleteObject(m_Mapper);
        SetGfxDevice(nullptr);
        KEMRA_DELETE(m_Gles, kMemGfxDevice);
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        DestroyTextureMap();
    }

    // The texture's pixels as the device reads them back.
    std::vector<KemraEngine::Color> ReadBack(KemraEngine::RenderTexture* texture)
    {
        // ReadPixels takes its pixels from the active render texture, and this one stays active
        // after the return.
        KemraEngine::RenderTexture::set_active(texture);
        KemraEngine::Texture2D* read = KemraEngine::Texture2D::New(kSize, kSize);
        read->ReadPixels(KemraEngine::Rect{0.0f, 0.0f, float(kSize), float(kSize)}, 0, 0);
        covane::Array* pixels = read->GetPixelsAll();
        const auto* first = reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(pixels));
        // Copied out of the script array, so the caller's pixels do not depend on that array
        // staying alive. The length is fixed by kSize, so the texture has to be 8 x 8.
        return std::vector<KemraEngine::Color>(first, first + kSize * kSize);
    }

    GfxDeviceGLES* m_Gles = nullptr;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};
}

// The source's circle of confusion is written into the source itself
// through a copy: a uniform source gives the formula's value everywhere.
TEST_F(PostEffectsGpuTest, TheDefocusCirclePassOfAUniformSourceIntoItselfGivesTheFormulaEverywhere)
{
    KemraEngine::Material* defocus = KemraEngine::Material::New(EffectShader("DepthOfFieldDefocus.shader"));
    ASSERT_TRUE(defocus->get_shader()->get_isSupported());
    KemraEngine::RenderTexture* source =
        Effects::Temporary(kSize, kSize, KemraEngine::RenderTextureFormat::ARGB32);
    KemraEngine::RenderTexture::set_active(source);
    // Clears colour but not depth. Alpha starts at 1, so the 0.5 expected at the end can only come
    // from the pass.
    KemraEngine::GL::Clear(false, true, KemraEngine::Color{0.6f, 0.4f, 0.2f, 1.0f});
    // A depth of 0.5 everywhere: 1 / (0 z + 2).
    KemraEngine::Texture2D* depth = KemraEngine::Texture2D::New(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            depth->SetPixel(x, y, KemraEngine::Color{0.5f, 0.5f, 0.5f, 1.0f});
    depth->ApplyAll();
    defocus->SetTexture(covane::StringNew("_CameraDepthTexture"), depth);
    // The depth parameters are the device's, which a camera sets as it renders.
    SetBuiltinVector(*m_Gles, "_ZBufferParams", Vector4f(0.0f, 2.0f, 0.0f, 0.0f));
    // Far curve 2, half range 0.05, focus 0.2: a = (0.5 - 0.2 - 0.05) 2 = 0.5.
    defocus->SetVector(covane::StringNew("_CurveParams"), KemraEngine::Vector4{1.0f, 2.0f, 0.05f, 0.2f});
    // Source and destination are the same texture here, so the helper must go through another one;
    // the loop below checks that no recorded blit had one texture on both sides.
    Effects::BlitOntoItself(source, defocus, 3);
    for (const Blit& blit : Blits())
        EXPECT_FALSE(blit.sameTexture);
    const std::vector<KemraEngine::Color> pixels = ReadBack(source);
    // Returned by hand because the test took it from the pool itself; the count at the end would
    // otherwise include it.
    KemraEngine::RenderTexture::ReleaseTemporary(source);
    int wrong = 0;
    for (const KemraEngine::Color& c : pixels)
    {
        // Allows two steps of an 8-bit channel. 0.6, 0.4 and 0.2 are exactly 153, 102 and 51 of
        // 255, but 0.5 falls between 127 and 128, so alpha cannot match exactly.
        const bool near = std::fabs(c.r - 0.6f) <= 2.0f / 255.0f && std::fabs(c.g - 0.4f) <= 2.0f / 255.0f &&
            std::fabs(c.b - 0.2f) <= 2.0f / 255.0f && std::fabs(c.a - 0.5f) <= 2.0f / 255.0f;
        // Wrong pixels are counted and reported once, with the first pixel's values, instead of up
        // to 64 separate failures.
        wrong += near ? 0 : 1;
    }
    EXPECT_EQ(0, wrong) << "first pixel " << pixels[0].r << " " << pixels[0].g << " " << pixels[0].b << " "
                        << pixels[0].a;
    EXPECT_EQ(0u, OutstandingTemporaries());
}
}

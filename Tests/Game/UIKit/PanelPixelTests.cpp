// Widgets drawn by a camera through their panel's draw call into a Mesa
// pbuffer: every pixel read back is compared with what the test works out
// from the quads (and, clipped, from the clip formula of the kit's shaders).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIDrawCall.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace uikit
{
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

constexpr int kSize = 64;
constexpr float kClearBlue = 0.2f;

struct Rgba
{
    float r, g, b, a;
};

// A widget quad in world units (one unit one pixel): left, top, size.
struct Square
{
    float left, top, size;
    Rgba color;
    bool Covers(float x, float y) const { return x > left && x < left + size && y < top && y > top - size; }
};

class UIPanelPixelTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        GetScreenManager().SetResolutionImmediate(kSize, kSize, false, 0);
        {
            HeadlessGLESHooks::Install(kSize, kSize);
            SetSelectedRenderingAPI(3);
            CreateTextureMap();
            m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            ASSERT_NE(nullptr, m_Device);
            SetGfxDevice(m_Device);
        }
        m_PreviousMapper = GetManagerFromContext(kScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectFromClassID(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kScriptMapper, m_Mapper);
        for (const char* file : {"UIKit-Unlit-TransparentColored.shader",
                 "UIKit-Unlit-TransparentColored-SoftClip.shader"})
        {
            std::string error;
            std::ifstream in(FindSourceTreeFolder("Data/Shaders") / file, std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ::Shader* shader = shadertests::NewPackedShader(source, error);
            ASSERT_NE(nullptr, shader) << file << ": " << error;
            Own(*shader);
            shader->ParseIfNeeded();
            ASSERT_TRUE(shader->IsSupported()) << file;
            m_Mapper->AddShader(shader, shader->GetName());
        }
    }

    void TearDown() override
    {
        {
            UIKitTest::TearDown();
            SetManagerInContext(kScriptMapper, m_PreviousMapper);
            DeleteObject(m_Mapper);
            if (m_Device != nullptr)
            {
                SetGfxDevice(nullptr);
                KEMRA_DELETE(m_Device, kMemGfxDevice);
            }
            HeadlessGLESHooks::Release();
            SetSelectedRenderingAPI(0);
            DestroyTextureMap();
        }
        GetScreenManager().SetResolutionImmediate(kScreenWidth, kScreenHeight, false, 0);
    }

    // A camera of half height 32 at z -10: world (x, y) is window pixel
    // (x + 32, y + 32); it clears to a dark blue.
    void MakeCamera()
    {
        KemraEngine::GameObject* object = MakeObject("Camera");
        auto* camera = object->AddComponent<KemraEngine::Camera>();
        ASSERT_NE(nullptr, camera);
        camera->set_orthographic(true);
        camera->set_orthographicSize(32.0f);
        camera->set_nearClipPlane(0.3f);
        camera->set_farClipPlane(100.0f);
        camera->set_backgroundColor(KemraEngine::Color{0.0f, 0.0f, kClearBlue, 1.0f});
        // Colour and depth cleared to the background: no sky is drawn.
        static_cast<::Camera*>(ScriptingObjectGetCachedPtr(camera))->SetClearFlags(::Camera::kSolidColor);
        TransformOf(object)->set_position(Vector3(0.0f, 0.0f, -10.0f));
        ASSERT_EQ(kSize, camera->get_pixelWidth());
        ASSERT_EQ(kSize, camera->get_pixelHeight());
    }

    // An atlas over the kit material whose one sprite is its whole white page.
    UIAtlas* KitAtlas(KemraEngine::Material* material)
    {
        UIAtlas* atlas = MakeWith<UIAtlas>("Atlas");
        atlas->spriteMaterial = material;
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew("white");
        entry->outer = KemraEngine::Rect{0.0f, 0.0f, 4.0f, 4.0f};
        entry->inner = entry->outer;
        covane::ListAdd(atlas->spriteList, &entry);
        return atlas;
    }

    UISprite* MakeSquare(const Square& square, int32_t depth, UIAtlas* atlas)
    {
        if (m_Root == nullptr)
            m_Root = MakeObject("UI Root");
        UISprite* sprite = MakeWith<UISprite>("Square", m_Root);
        // Placed by its top-left corner, as the square is described.
        sprite->SetPivot(UIWidget::TopLeft);
        sprite->SetSpriteName(covane::StringNew("white"));
        sprite->SetAtlas(atlas);
        sprite->SetDepth(depth);
        sprite->SetColor(KemraEngine::Color{square.color.r, square.color.g, square.color.b, square.color.a});
        TransformOf(sprite)->set_localPosition(Vector3(square.left, square.top, 0.0f));
        TransformOf(sprite)->set_localScale(Vector3(square.size, square.size, 1.0f));
        return sprite;
    }

    KemraEngine::Material* KitMaterial()
    {
        KemraEngine::Shader* shader = KemraEngine::Shader::Find(covane::StringNew("UIKit/Unlit Transparent Colored"));
        EXPECT_TRUE(Game::IsLive(shader));
        KemraEngine::Material* material = KemraEngine::Material::New(shader);
        material->set_name(covane::StringNew("Kit"));
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(material)));
        // A white page, as an atlas whose sprites are plain colour has.
        Texture2D* white = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        white->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, nullptr);
        white->ApplySettings();
        white->UnshareTextureData();
        std::fill_n(white->GetRawImageData(), 4 * 4 * 4, uint8_t(255));
        white->UpdateImageDataDontTouchMipmap();
        Own(*white);
        material->set_mainTexture(static_cast<KemraEngine::Texture*>(ScriptingObjectFromNative(white)));
        return material;
    }

    // The frames of the fixture run in batch mode, which renders nothing:
    // the player's render step draws the cameras once more here.
    std::vector<ColorRGBA32> RenderAndReadBack()
    {
        std::vector<ColorRGBA32> pixels(size_t(kSize) * kSize);
        PlayerRenderFrame(false);
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }

    // Squares drawn in order over the clear colour, each faded by `factor` at a pixel.
    template<class Factor>
    void ExpectPixels(const std::vector<Square>& squares, Factor factor)
    {
        const std::vector<ColorRGBA32> pixels = RenderAndReadBack();
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                const float wx = float(x) + 0.5f - 32.0f, wy = float(y) + 0.5f - 32.0f;
                Rgba out{0.0f, 0.0f, kClearBlue, 1.0f};
                for (const Square& s : squares)
                {
                    if (!s.Covers(wx, wy))
                        continue;
                    const float a = s.color.a * factor(wx, wy);
                    out = Rgba{s.color.r * a + out.r * (1.0f - a), s.color.g * a + out.g * (1.0f - a),
                        s.color.b * a + out.b * (1.0f - a), out.a};
                }
                const ColorRGBA32& p = pixels[size_t(y) * kSize + size_t(x)];
                const auto off = [](float expected, uint8_t actual) {
                    return std::fabs(expected * 255.0f - float(actual)) > 3.0f;
                };
                if (off(out.r, p.r) || off(out.g, p.g) || off(out.b, p.b))
                {
                    if (++wrong <= 8)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): (" << int(p.r) << ", " << int(p.g) << ", "
                                      << int(p.b) << ") expected (" << out.r * 255.0f << ", " << out.g * 255.0f
                                      << ", " << out.b * 255.0f << ")";
                }
            }
        }
        EXPECT_EQ(0, wrong);
    }

    GfxDeviceGLES* m_Device = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    ::Object* m_PreviousMapper = nullptr;
};

TEST_F(UIPanelPixelTest, AGreenSpriteOfHigherDepthCoversARedOneAndSoftClipFadesThem)
{
    MakeCamera();
    UIAtlas* atlas = KitAtlas(KitMaterial());
    const std::vector<Square> squares = {
        Square{-12.0f, 12.0f, 16.0f, Rgba{1.0f, 0.0f, 0.0f, 1.0f}},
        Square{-4.0f, 4.0f, 16.0f, Rgba{0.0f, 1.0f, 0.0f, 1.0f}},
    };
    // Made green first: the depth, not the order of making, decides.
    MakeSquare(squares[1], 1, atlas);
    MakeSquare(squares[0], 0, atlas);
    RunFrames(2);
    ASSERT_EQ(1, m_Root->GetComponent<UIPanel>()->DrawCallCount());
    ExpectPixels(squares, [](float, float) { return 1.0f; });

    // Soft clip: per axis clamp((1 - |c|) * half / softness, 0, 1) with
    // c = (p - centre) / half.
    UIPanel* panel = m_Root->GetComponent<UIPanel>();
    const Vector4 range(2.0f, -1.0f, 24.0f, 20.0f);
    const Vector2 softness(6.0f, 4.0f);
    panel->SetClipping(UIDrawCall::SoftClip);
    panel->SetClipSoftness(softness);
    panel->SetClipRange(range);
    RunFrames(2);
    ExpectPixels(squares, [&](float x, float y) {
        const float hx = range.z * 0.5f, hy = range.w * 0.5f;
        const float cx = (x - range.x) / hx, cy = (y - range.y) / hy;
        const float fx = std::clamp((1.0f - std::fabs(cx)) * (hx / softness.x), 0.0f, 1.0f);
        const float fy = std::clamp((1.0f - std::fabs(cy)) * (hy / softness.y), 0.0f, 1.0f);
        return fx * fy;
    });
    // The clipped copy is made when the draw call is about to render.
    EXPECT_TRUE(Game::IsLive(panel->DrawCallAt(0)->clippedMaterial));
}
}
}

namespace uikit
{
namespace
{
// A sliced sprite tweened open from a zero width shares the draw call of a
// sprite beside it: it writes nothing, and the sprite is still drawn.
TEST_F(UIPanelPixelTest, ASlicedSpriteOfZeroWidthLeavesTheSpriteBesideItDrawn)
{
    MakeCamera();
    UIAtlas* atlas = KitAtlas(KitMaterial());
    UIAtlas::SpriteEntry* frame = UIAtlas::SpriteEntry::New();
    frame->name = covane::StringNew("frame");
    frame->outer = KemraEngine::Rect{0.0f, 0.0f, 4.0f, 4.0f};
    frame->inner = KemraEngine::Rect{1.0f, 1.0f, 2.0f, 2.0f};
    covane::ListAdd(atlas->spriteList, &frame);
    const std::vector<Square> squares = {Square{-12.0f, 12.0f, 16.0f, Rgba{0.0f, 1.0f, 0.0f, 1.0f}}};
    MakeSquare(squares[0], 0, atlas);
    UISlicedSprite* sliced = MakeWith<UISlicedSprite>("Opening", m_Root);
    sliced->SetSpriteName(covane::StringNew("frame"));
    sliced->SetAtlas(atlas);
    sliced->SetDepth(1);
    TransformOf(sliced)->set_localPosition(Vector3(8.0f, 8.0f, 0.0f));
    TransformOf(sliced)->set_localScale(Vector3(0.0f, 40.0f, 1.0f));
    RunFrames(2);
    UIPanel* panel = m_Root->GetComponent<UIPanel>();
    ASSERT_EQ(1, panel->DrawCallCount());
    EXPECT_EQ(2, panel->DrawCallAt(0)->GetTriangles()) << "the sprite's quad alone";
    ExpectPixels(squares, [](float, float) { return 1.0f; });
    // Opened, it adds its nine cells to the same mesh.
    TransformOf(sliced)->set_localScale(Vector3(8.0f, 8.0f, 1.0f));
    RunFrames(2);
    EXPECT_EQ(2 + 18, panel->DrawCallAt(0)->GetTriangles());
}
}
}

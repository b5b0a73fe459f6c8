// The kit's smaller examples: selection colours, idle variants, drag and
// drop, spins and the lagging follower.
#include <string>

#include "Game/UIKit/DownloadTexture.h"
#include "Game/UIKit/ExampleComponents.h"
#include "Game/UIKit/ExampleMotion.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UITexture.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "ScriptAPI/core/TextAsset.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

class ExampleTest : public UIKitTest
{
};

TEST_F(ExampleTest, TheSevenColourNamesTintTheWidgetAndOthersChangeNothing)
{
    const std::pair<const char*, Color> cases[] = {
        {"White", Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f)},
        {"Red", Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f)},
        {"Green", Game::MakeColor(0.0f, 1.0f, 0.0f, 1.0f)},
        {"Blue", Game::MakeColor(0.0f, 0.0f, 1.0f, 1.0f)},
        {"Yellow", Game::MakeColor(1.0f, 0.92156863f, 0.015686275f, 1.0f)},
        {"Cyan", Game::MakeColor(0.0f, 1.0f, 1.0f, 1.0f)},
        {"Magenta", Game::MakeColor(1.0f, 0.0f, 1.0f, 1.0f)},
    };
    QuadWidget* widget = MakeWith<QuadWidget>("Swatch");
    auto* selection = widget->get_gameObject()->AddComponent<SetColorOnSelection>();
    for (const auto& [name, color] : cases)
    {
        selection->OnSelectionChange(covane::StringNew(name));
        EXPECT_FLOAT_EQ(color.r, widget->GetColor().r) << name;
        EXPECT_FLOAT_EQ(color.g, widget->GetColor().g) << name;
        EXPECT_FLOAT_EQ(color.b, widget->GetColor().b) << name;
    }
    selection->OnSelectionChange(covane::StringNew("Purple"));
    EXPECT_FLOAT_EQ(1.0f, widget->GetColor().r);
    EXPECT_FLOAT_EQ(0.0f, widget->GetColor().g);
}

TEST_F(ExampleTest, AnIdleVariantNeverFollowsItself)
{
    // Every draw of 0 to count - 2 after every last variant.
    for (int32_t count : {2, 3, 5})
        for (int32_t last = 0; last < count; ++last)
            for (int32_t draw = 0; draw <= count - 2; ++draw)
            {
                const int32_t next = PlayIdleAnimations::NextVariant(draw, last, count);
                EXPECT_NE(last, next) << count << " " << last << " " << draw;
                EXPECT_GE(next, 0);
                EXPECT_LT(next, count);
            }
}

TEST_F(ExampleTest, SpinningWithTheMouseIsNeverAClick)
{
    auto* spin = MakeWith<SpinWithMouse>("Turntable");
    RunFrames(1);
    UICamera::TouchState* touch = UICamera::TouchState::New();
    touch->clickNotification = UICamera::Always;
    UICamera::currentTouch = touch;
    spin->OnDrag(Vector2(20.0f, 0.0f));
    UICamera::currentTouch = nullptr;
    EXPECT_EQ(UICamera::None, touch->clickNotification);
    // -0.5 x 20 x speed 1 degrees about y.
    EXPECT_NEAR(350.0f, TransformOf(spin)->get_localRotation().get_eulerAngles().y, 1e-3f);
}

TEST_F(ExampleTest, AKeyboardDragMovesNoItemAndAFingerCarriesItUnderTheRoot)
{
    auto* root = MakeWith<DragDropRoot>("Root");
    KemraEngine::GameObject* shelf = MakeObject("Shelf");
    auto* item = MakeWith<DragDropItem>("Item", shelf);
    RunFrames(1);
    UICamera::currentTouchID = -2;
    item->OnDrag(Vector2(5.0f, 5.0f));
    EXPECT_FALSE(item->isDragging);
    EXPECT_EQ(TransformOf(shelf), TransformOf(item)->get_parent());
    UICamera::currentTouchID = 0;
    item->OnDrag(Vector2(5.0f, 5.0f));
    EXPECT_TRUE(item->isDragging);
    EXPECT_EQ(TransformOf(root), TransformOf(item)->get_parent());
    item->OnDrag(Vector2(3.0f, 4.0f));
    EXPECT_FLOAT_EQ(4.0f, TransformOf(item)->get_localPosition().y);
    // Let go over nothing: back on the shelf.
    UICamera::lastHit = KemraEngine::RaycastHit{};
    item->OnPress(false);
    EXPECT_EQ(TransformOf(shelf), TransformOf(item)->get_parent());
    UICamera::currentTouchID = -1;
}

TEST_F(ExampleTest, ASpinWithoutABodyTurnsByItsTurnsPerSecond)
{
    auto* spin = MakeWith<Spin>("Wheel");
    RunFrames(1);
    const float before = TransformOf(spin)->get_rotation().get_eulerAngles().y;
    // One frame of 1/64 s: 0.1 x 360 / 64 degrees.
    EXPECT_NEAR(0.5625f, before, 1e-3f);
    spin->ApplyDelta(0.25f);
    // 0.1 turns a second about y for 0.25 s: 9 degrees more.
    EXPECT_NEAR(before + 9.0f, TransformOf(spin)->get_rotation().get_eulerAngles().y, 1e-3f);
}

TEST_F(ExampleTest, ShaderQualitySetsTheGlobalLevelOfDetailFromTheQualityLevel)
{
    auto* quality = MakeWith<ShaderQuality>("Quality");
    // A level other than the one the quality gives, so the frame changes it.
    quality->current = 1;
    RunFrames(1);
    const int32_t expected = KemraEngine::QualitySettings::GetQualityLevel() * 100 + 100;
    EXPECT_EQ(expected, quality->current);
    EXPECT_EQ(expected, Shader::GetGlobalMaximumLOD());
}
}
// The download comes with its texture widget, and what it made for the
// picture goes with it.
TEST_F(ExampleTest, ADownloadComesWithItsTextureWidgetAndTakesItsTextureAndMaterialAlong)
{
    // As the player has them: the engine asks the script side for the
    // required components through the common class table.
    GetCommonScriptingClasses();
    for (const char* name : {"UITexture", "DownloadTexture"})
        ScriptFor(name);
    auto* download = MakeWith<DownloadTexture>("Download");
    ASSERT_NE(nullptr, download);
    EXPECT_NE(nullptr, download->GetComponent<UITexture>());
    KemraEngine::Texture2D* picture = KemraEngine::Texture2D::New(4, 4);
    // No shader is loaded here: the material is the engine's bare one.
    ::Object* native = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    auto* material = static_cast<KemraEngine::Material*>(ScriptingObjectFromNative(native));
    ASSERT_NE(nullptr, material);
    download->texture = picture;
    download->material = material;
    KemraEngine::Object::DestroyNow(download->get_gameObject());
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(picture));
    EXPECT_FALSE(Game::IsLive(material));
}
}

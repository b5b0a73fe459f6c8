/*
 * Gives a widget the size of its texture and draws that texture on a single quad, leaving the rest
 * of the widget's work to UIWidget.
 */
#include "Game/UIKit/UITexture.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

void UITexture::MakePixelPerfect()
{
    static covane::Class* textureClass = covane::ClassFromFullName(KemraEngine::Texture::kScriptTypeName);
    KemraEngine::Object* texture = GetMainTexture();
    // The main texture comes back as a plain object, so its class is checked before the cast.
    // Without a live texture the scale stays as it is.
    if (Game::IsLive(texture) && covane::ObjectIsInstanceOf(texture, textureClass))
    {
        auto* image = static_cast<KemraEngine::Texture*>(texture);
        GetCachedTransform()->set_localScale(
            Vector3(static_cast<float>(image->get_width()), static_cast<float>(image->get_height()), 1.0f));
    }
    // Runs last so that it works on the new scale; a 256 by 64 texture has set (256, 64, 1) by
    // then.
    UIWidget::MakePixelPerfect();
}

void UITexture::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    // The quad hangs down from its origin to y = -1, while texture coordinates grow upwards, so
    // the top left corner takes (0, 1).
    Game::AddQuad(verts, uvs, cols, Vector2(0.0f, 0.0f), Vector2(1.0f, -1.0f), Vector2(0.0f, 1.0f), Vector2(1.0f, 0.0f),
        color);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UITexture::Construct, kMethodPublic),
    // The widget's slots this class overrides.
    COVANE_METHOD(UITexture, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UITexture, get_keepMaterial, kVirtual),
    COVANE_METHOD(UITexture, OnFill, kVirtual),
};
KEMRA_GAME_CLASS(UITextureClass, WithMethods(Game::DeclareGameClass("UITexture", "UIWidget",
    kTypePublic | kTypeSerializable, sizeof(UITexture)), kMethods))
}

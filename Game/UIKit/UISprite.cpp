/*
 * Draws one entry of an atlas as a unit quad and keeps its material and texture coordinates in
 * step with the atlas and the sprite name. SetAtlas and SetSpriteName drop the cached record;
 * GetAtlasSprite looks it up again on demand, and UpdateUVs copies its rectangle into outer and
 * outerUV, which OnFill draws. OnUpdate also catches a name written straight to the field. Steps
 * that a derived class may override go through the Call helpers, which ask the runtime for the
 * right method.
 */
#include "Game/UIKit/UISprite.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiMath.h"

using KemraEngine::Color;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
bool IsEmpty(covane::String* text)
{
    return text == nullptr || covane::StringLength(text) == 0;
}

bool SameRect(Rect a, Rect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool IsCentreColumn(int32_t pivot)
{
    return pivot == UIWidget::Top || pivot == UIWidget::Center || pivot == UIWidget::Bottom;
}

bool IsMiddleRow(int32_t pivot)
{
    return pivot == UIWidget::Left || pivot == UIWidget::Center || pivot == UIWidget::Right;
}

// Halves to even, as the engine's integer rounding does.
float RoundEven(float value)
{
    return std::nearbyint(value);
}
}

void UISprite::Construct()
{
    UIWidget::Construct();
    // OnUpdate compares this with the sprite name, so a non-empty name counts as a change on the
    // first update.
    lastName = covane::StringNew("");
}

void UISprite::SetAtlas(UIAtlas* value)
{
    if (KemraEngine::Object::op_Equality(atlas.Get(), value))
        return;
    atlas = value;
    spriteSet = false;
    sprite = nullptr;
    CallSetMaterial(Game::IsLive(atlas) ? atlas->GetSpriteMaterial() : nullptr);
    if (IsEmpty(spriteName) && Game::IsLive(atlas) && atlas->SpriteCount() > 0)
    {
        SetAtlasSprite(atlas->SpriteAt(0));
        spriteName = sprite->name;
    }
    if (!IsEmpty(spriteName))
    {
        // SetSpriteName ignores an equal name, so the field is emptied first to make it take the
        // name as new. The forced update then looks the name up in the new atlas.
        covane::String* name = spriteName;
        spriteName = covane::StringNew("");
        SetSpriteName(name);
        changed = true;
        CallUpdateUVs(true);
    }
}

void UISprite::SetSpriteName(covane::String* value)
{
    if (IsEmpty(value))
    {
        if (IsEmpty(spriteName))
            return;
        spriteName = covane::StringNew("");
    }
    else
    {
        if (!IsEmpty(spriteName) && covane::StringEquals(spriteName, value))
            return;
        spriteName = value;
    }
    sprite = nullptr;
    changed = true;
}

UIAtlas::SpriteEntry* UISprite::GetAtlasSprite()
{
    // A set flag with a null record means that the last search found nothing or the name has
    // changed since; both cases search again.
    if (!spriteSet)
        sprite = nullptr;
    else if (sprite != nullptr)
        return sprite;
    if (!Game::IsLive(atlas))
        return sprite;
    if (!IsEmpty(spriteName))
        SetAtlasSprite(atlas->GetSprite(spriteName));
    // An unknown or empty name falls back to the atlas's first entry and takes over its name, so
    // the stored spriteName is overwritten. An atlas without entries gives null.
    if (sprite == nullptr)
    {
        if (atlas->SpriteCount() == 0)
            return nullptr;
        SetAtlasSprite(atlas->SpriteAt(0));
        spriteName = sprite->name;
    }
    CallSetMaterial(atlas->GetSpriteMaterial());
    return sprite;
}

void UISprite::SetAtlasSprite(UIAtlas::SpriteEntry* record)
{
    sprite = record;
    spriteSet = true;
    CallSetMaterial(record != nullptr && Game::IsLive(atlas) ? atlas->GetSpriteMaterial() : nullptr);
}

Rect UISprite::GetOuterUV()
{
    CallUpdateUVs(false);
    return outerUV;
}

KemraEngine::Object* UISprite::get_material()
{
    if (Game::IsLive(material))
        return material.Get();
    KemraEngine::Material* own = Game::IsLive(atlas) ? atlas->GetSpriteMaterial() : nullptr;
    sprite = nullptr;
    UIWidget::set_material(own);
    if (Game::IsLive(own))
        CallUpdateUVs(true);
    return own;
}

Vector2 UISprite::get_pivotOffset()
{
    UIAtlas::SpriteEntry* record = GetAtlasSprite();
    if (record == nullptr)
        return Vector2(0.0f, 0.0f);
    // Paddings are fractions of the sprite's size. With paddingLeft 0.2 and paddingRight 0.1, x is
    // 0.2 for left pivots, -1.1 for right ones and their average, -0.45, for centred ones. Without
    // padding the Center pivot gives (-0.5, 0.5), which puts the middle of OnFill's quad on the
    // origin.
    Vector2 offset(0.0f, 0.0f);
    if (pivot == Top || pivot == Center || pivot == Bottom)
        offset.x = (record->paddingLeft - 1.0f - record->paddingRight) * 0.5f;
    else if (pivot == TopRight || pivot == Right || pivot == BottomRight)
        offset.x = -1.0f - record->paddingRight;
    else
        offset.x = record->paddingLeft;
    if (pivot == BottomLeft || pivot == Bottom || pivot == BottomRight)
        offset.y = record->paddingBottom + 1.0f;
    else if (pivot == Left || pivot == Center || pivot == Right)
        offset.y = (record->paddingBottom + 1.0f - record->paddingTop) * 0.5f;
    else
        offset.y = -record->paddingTop;
    return offset;
}

KemraEngine::Texture* UISprite::LiveTexture()
{
    static covane::Class* textureClass = covane::ClassFromFullName(KemraEngine::Texture::kScriptTypeName);
    KemraEngine::Object* texture = GetMainTexture();
    return Game::IsLive(texture) && covane::ObjectIsInstanceOf(texture, textureClass)
        ? static_cast<KemraEngine::Texture*>(texture)
        : nullptr;
}

bool UISprite::UpdateUVs(bool force)
{
    UIAtlas::SpriteEntry* record = GetAtlasSprite();
    if (record == nullptr)
        return false;
    // Only the rectangle is compared, so a caller that changed just the atlas or the material has
    // to pass force.
    if (!force && SameRect(record->outer, outer))
        return false;
    KemraEngine::Texture* texture = LiveTexture();
    if (texture == nullptr)
        return false;
    // Stored only once a texture exists: the return above leaves the old outer in place, so a
    // later unforced call still sees the difference and tries again.
    outer = record->outer;
    outerUV = outer;
    if (atlas->GetCoordinates() == UIAtlas::Pixels)
        outerUV = UiMath::ConvertToTexCoords(outerUV, texture->get_width(), texture->get_height());
    changed = true;
    return true;
}

void UISprite::MakePixelPerfect()
{
    UIAtlas::SpriteEntry* record = GetAtlasSprite();
    if (record == nullptr)
        return;
    KemraEngine::Transform* transform = GetCachedTransform();
    Vector3 scale = transform->get_localScale();
    // Without a texture the size stays as it is and only the position is snapped.
    if (KemraEngine::Texture* texture = LiveTexture())
    {
        CallUpdateUVs(false);
        // outerUV is in texture coordinates whichever way the atlas stores its rectangles, so one
        // conversion serves both. A rectangle of 31 by 20 at a pixel size of 2 gives a scale of 62
        // by 40.
        const Rect rect = UiMath::ConvertToPixels(outerUV, texture->get_width(), texture->get_height(), true);
        const float pixelSize = atlas->GetPixelSize();
        scale = Vector3(RoundEven(pixelSize * rect.width), RoundEven(pixelSize * rect.height), 1.0f);
        transform->set_localScale(scale);
    }
    if (sprite == nullptr)
        return;
    // Padding counts towards the size, so odd or even is decided for the padded sprite, not for
    // the visible quad.
    const int32_t width = static_cast<int32_t>(RoundEven(scale.x * (1.0f + sprite->paddingLeft + sprite->paddingRight)));
    const int32_t height = static_cast<int32_t>(RoundEven(scale.y * (1.0f + sprite->paddingTop + sprite->paddingBottom)));
    Vector3 at = transform->get_localPosition();
    // A centred sprite of odd size needs its middle on a half pixel for its edges to meet whole
    // pixels: 31 wide at x = 10.3 goes to 10.5, with edges at -5 and 26. From a whole 10, x goes
    // to 10.5 while y goes to 9.5.
    at.x = width % 2 == 1 && IsCentreColumn(pivot) ? std::floor(at.x) + 0.5f : RoundEven(at.x);
    at.y = height % 2 == 1 && IsMiddleRow(pivot) ? std::ceil(at.y) - 0.5f : RoundEven(at.y);
    at.z = RoundEven(at.z);
    transform->set_localPosition(at);
}

void UISprite::OnStart()
{
    if (Game::IsLive(atlas))
        CallUpdateUVs(true);
}

bool UISprite::OnUpdate()
{
    bool renamed = false;
    // A null name is compared as an empty one. SetSpriteName does not touch lastName, so a change
    // made through it is reported here as well.
    if (!covane::StringEquals(lastName, spriteName != nullptr ? spriteName : covane::StringNew("")))
    {
        sprite = nullptr;
        changed = true;
        lastName = spriteName != nullptr ? spriteName : covane::StringNew("");
        renamed = true;
    }
    // The result is not passed on: a new rectangle is reported through the changed flag instead.
    CallUpdateUVs(false);
    return renamed;
}

void UISprite::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    // The quad is one unit wide and high, so the transform's scale sets its drawn size. The origin
    // is its top left corner and takes yMax; y falls to -1 at the bottom, which takes yMin.
    Game::AddQuad(verts, uvs, cols, Vector2(0.0f, 0.0f), Vector2(1.0f, -1.0f),
        Vector2(outerUV.get_xMin(), outerUV.get_yMax()), Vector2(outerUV.get_xMax(), outerUV.get_yMin()), color);
}

// ---- The slots this class adds, through the runtime ----

Vector4 UISprite::CallBorder()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "get_border", 0);
    static Game::VirtualCache cache;
    // When the object's class does not override the slot, the C++ method is called directly.
    // Otherwise the runtime hands back a boxed value, which is unboxed and copied out.
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return get_border();
    return *static_cast<Vector4*>(covane::UnboxValue(Game::CallVirtual(this, declared, nullptr)));
}

bool UISprite::CallUpdateUVs(bool force)
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "UpdateUVs", 1);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return UpdateUVs(force);
    void* args[] = {&force};
    return *static_cast<bool*>(covane::UnboxValue(Game::CallVirtual(this, declared, args)));
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// Only atlas and spriteName are serialized; the other fields are worked out again from them after
// loading.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UISprite, atlas, kFieldPublic),
    COVANE_FIELD(UISprite, spriteName, kFieldPublic),
    COVANE_FIELD(UISprite, sprite, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UISprite, outer, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UISprite, outerUV, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UISprite, spriteSet, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UISprite, lastName, kFieldFamily | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISprite::Construct, kMethodPublic),
    // The widget's slots this class overrides.
    COVANE_METHOD(UISprite, get_material, kVirtual),
    COVANE_METHOD(UISprite, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UISprite, get_pivotOffset, kVirtual),
    COVANE_METHOD(UISprite, OnStart, kVirtual),
    COVANE_METHOD(UISprite, OnUpdate, kVirtual),
    COVANE_METHOD(UISprite, OnFill, kVirtual),
    // The slots it adds, in their order.
    COVANE_METHOD(UISprite, get_border, kVirtual),
    COVANE_METHOD(UISprite, UpdateUVs, kVirtual),
    // Properties and operations.
    COVANE_METHOD_NAMED("get_atlas", &UISprite::GetAtlas, kMethodPublic),
    COVANE_METHOD_NAMED("set_atlas", &UISprite::SetAtlas, kMethodPublic),
    COVANE_METHOD_NAMED("get_spriteName", &UISprite::GetSpriteName, kMethodPublic),
    COVANE_METHOD_NAMED("set_spriteName", &UISprite::SetSpriteName, kMethodPublic),
    COVANE_METHOD_NAMED("get_outerUV", &UISprite::GetOuterUV, kMethodPublic),
    COVANE_METHOD(UISprite, GetAtlasSprite, kMethodPublic),
    COVANE_METHOD(UISprite, SetAtlasSprite, kMethodPublic),
};
KEMRA_GAME_CLASS(UISpriteClass, With(Game::DeclareGameClass("UISprite", "UIWidget", kTypePublic | kTypeSerializable,
    sizeof(UISprite)), kFields, kMethods))
}

/*
 * Fills the widget with repeated copies of the sprite's inner rectangle. OnFill turns the tile's
 * pixel size into a fraction of the widget, then walks rows and columns from the top left, with
 * CutTile trimming the copies that would pass the far edge. The widget spans 0 to 1 on both axes
 * here, whatever its scale, so a larger scale means smaller fractions and more quads.
 */
#include "Game/UIKit/UITiledSprite.h"

#include <cmath>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"

using KemraEngine::Color;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// One run of tiles along an axis: where the tile ends on the widget (cut at
// 1) and where its far texture edge lies (cut in proportion).
struct TileSpan
{
    float end;
    float textureEnd;
};

// Expects start below 1, as the loops in OnFill ensure. A tile from 0.75 with length 0.5 would end
// at 1.25; half of it fits, so a texture range of 0.2 to 0.6 is cut at 0.4.
TileSpan CutTile(float start, float length, float textureStart, float textureEnd)
{
    const float end = start + length;
    if (end <= 1.0f)
        return TileSpan{end, textureEnd};
    return TileSpan{1.0f, textureStart + (textureEnd - textureStart) * (1.0f - start) / (end - start)};
}
}

void UITiledSprite::MakePixelPerfect()
{
    KemraEngine::Transform* transform = SnapPosition();
    // Read after the snapping, then rounded to whole units so that the widget covers whole pixels.
    const Vector3 scale = transform->get_localScale();
    transform->set_localScale(Vector3(std::nearbyint(scale.x), std::nearbyint(scale.y), 1.0f));
}

void UITiledSprite::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    KemraEngine::Texture* texture = LiveTexture();
    // A zero scale would make infinite tiles (a mirrored, negative one is fine).
    const Vector3 scale = GetCachedTransform()->get_localScale();
    if (texture == nullptr || scale.x == 0.0f || scale.y == 0.0f)
        return;
    const Rect tile = InPixels(inner);
    const float size = atlas->GetPixelSize();
    // The tile's share of the widget: 32 pixels on a scale of 256 at pixel size 1 gives 0.125, so
    // eight columns. The absolute value keeps the step positive for mirrored widgets.
    float tileWidth = size * std::abs(tile.width / scale.x);
    float tileHeight = size * std::abs(tile.height / scale.y);
    // The floor also guarantees that the loops below end, since a step of 0 would never reach 1.
    // Both sides are raised even if only one is too small.
    if (tileWidth < kSmallestTile || tileHeight < kSmallestTile)
    {
        const std::string path = covane::StringToUTF8(UiTools::GetHierarchy(get_gameObject()));
        KemraEngine::Debug::LogWarningWithContext(
            covane::StringNew(("The tiled sprite " + path + " is too large for its tiles; they are drawn bigger").c_str()),
            this);
        tileWidth = kSmallestTile;
        tileHeight = kSmallestTile;
    }
    const float width = static_cast<float>(texture->get_width());
    const float height = static_cast<float>(texture->get_height());
    const Vector2 min(tile.get_xMin() / width, tile.get_yMin() / height);
    const Vector2 max(tile.get_xMax() / width, tile.get_yMax() / height);
    for (float y0 = 0.0f; y0 < 1.0f; y0 += tileHeight)
    {
        const TileSpan row = CutTile(y0, tileHeight, min.y, max.y);
        for (float x0 = 0.0f; x0 < 1.0f; x0 += tileWidth)
        {
            const TileSpan column = CutTile(x0, tileWidth, min.x, max.x);
            // Rows run downwards, so y is negated, and the vertical texture coordinate is flipped
            // with 1 - y because the pixel rectangle counts from the top.
            Game::AddQuad(verts, uvs, cols, Vector2(x0, -y0), Vector2(column.end, -row.end),
                Vector2(min.x, 1.0f - min.y), Vector2(column.textureEnd, 1.0f - row.textureEnd), color);
        }
    }
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UITiledSprite::Construct, kMethodPublic),
    // The sliced sprite's slots this class overrides again, in slot order.
    COVANE_METHOD(UITiledSprite, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UITiledSprite, OnFill, kVirtual),
    COVANE_METHOD(UITiledSprite, get_border, kVirtual),
};
KEMRA_GAME_CLASS(UITiledSpriteClass, WithMethods(Game::DeclareGameClass("UITiledSprite", "UISlicedSprite",
    kTypePublic | kTypeSerializable, sizeof(UITiledSprite)), kMethods))
}

/*
 * Draws a sprite as a grid of three by three quads, so that its borders keep their size while the
 * middle stretches with the widget. UpdateUVs copies the outer and inner rectangles from the atlas
 * and turns them into texture fractions; OnFill converts the borders between them into fractions
 * of the widget, and CutEdges makes the grid lines from those. Positions are in widget units, x
 * from 0 to 1 and y from 0 down to -1, and the transform's scale gives the real size. OnFill
 * relies on UpdateUVs having run.
 */
#include "Game/UIKit/UISlicedSprite.h"

#include <algorithm>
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
// With these pivots a widget too narrow for its borders grows to the left, so the pivot edge stays
// put.
bool IsRightPivot(int32_t pivot)
{
    return pivot == UIWidget::TopRight || pivot == UIWidget::Right || pivot == UIWidget::BottomRight;
}

// The same for rows: the bottom edge stays and the excess goes upwards.
bool IsBottomPivot(int32_t pivot)
{
    return pivot == UIWidget::BottomLeft || pivot == UIWidget::Bottom || pivot == UIWidget::BottomRight;
}

bool SameScale(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The column edges xy[0..3].x (or the row edges, with the y axis pointing
// down, through `sign`) of a widget whose borders are `first` and `last`
// fractions of it. A widget narrower than its two borders keeps them whole
// and grows past its far edge, or past its near edge when `fromFar`.
void CutEdges(float first, float last, bool fromFar, float sign, float* edges)
{
    // Borders of 0.2 and 0.3 give edges 0, 0.2, 0.7 and 1. The maximum keeps the second inner edge
    // from crossing the first when the borders overlap.
    const float inner = std::max(first * sign, 1.0f - last * sign) * sign;
    const float outer = std::max((first + last) * sign, 1.0f) * sign;
    // Borders of 0.6 and 0.8 need 1.4 widgets. The edges are then 0, 0.6, 0.6 and 1.4, or with
    // fromFar -0.4, 0.2, 0.2 and 1; the middle has no width either way.
    const float start = fromFar ? std::min(0.0f, 1.0f - (first + last) * sign) * sign : 0.0f;
    edges[0] = start;
    edges[1] = first + start;
    edges[2] = start + inner;
    edges[3] = start + outer;
}
}

void UISlicedSprite::Construct()
{
    UISprite::Construct();
    fillCenter = true;
    lastScale = Vector3(1.0f, 1.0f, 1.0f);
}

// Changing it adds or drops a quad, so the widget is marked for its geometry to be rebuilt.
void UISlicedSprite::SetFillCenter(bool value)
{
    if (fillCenter == value)
        return;
    fillCenter = value;
    CallMarkAsChanged();
}

Rect UISlicedSprite::GetInnerUV()
{
    // Brings the rectangles up to date first, so a caller does not get those of an earlier sprite.
    CallUpdateUVs(false);
    return innerUV;
}

// Uses the atlas unchecked; get_border calls it only after a sprite record was found. Without a
// live texture the rectangle comes back unconverted.
Rect UISlicedSprite::InPixels(Rect rect)
{
    KemraEngine::Texture* texture = LiveTexture();
    if (atlas->GetCoordinates() == UIAtlas::TexCoords && texture != nullptr)
        return UiMath::ConvertToPixels(rect, texture->get_width(), texture->get_height(), true);
    return rect;
}

Vector4 UISlicedSprite::get_border()
{
    UIAtlas::SpriteEntry* record = GetAtlasSprite();
    if (record == nullptr)
        return Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    const Rect out = InPixels(record->outer);
    const Rect in = InPixels(record->inner);
    const float size = atlas->GetPixelSize();
    // The order is left, yMin side, right, yMax side. An outer x range of 10 to 74 around an inner
    // one of 18 to 66 gives 8 on each side, or 4 at a pixel size of 0.5.
    return Vector4((in.get_xMin() - out.get_xMin()) * size, (in.get_yMin() - out.get_yMin()) * size,
        (out.get_xMax() - in.get_xMax()) * size, (out.get_yMax() - in.get_yMax()) * size);
}

bool UISlicedSprite::UpdateUVs(bool force)
{
    const Vector3 scale = GetCachedTransform()->get_localScale();
    // The borders are fractions of the widget, so a new scale needs new geometry even when the
    // texture rectangles stay the same.
    if (!SameScale(scale, lastScale))
    {
        lastScale = scale;
        changed = true;
    }
    UIAtlas::SpriteEntry* record = GetAtlasSprite();
    if (record == nullptr)
        return false;
    if (!force && Rect::op_Equality(record->inner, inner) && Rect::op_Equality(record->outer, outer))
        return false;
    KemraEngine::Texture* texture = LiveTexture();
    // Checked before the rectangles are stored: otherwise they would compare equal next time and
    // the conversion would be skipped once a texture is there.
    if (texture == nullptr)
        return false;
    // These keep the atlas's own units for the comparison above; only the UV copies are converted.
    inner = record->inner;
    outer = record->outer;
    innerUV = inner;
    outerUV = outer;
    if (atlas->GetCoordinates() == UIAtlas::Pixels)
    {
        outerUV = UiMath::ConvertToTexCoords(outerUV, texture->get_width(), texture->get_height());
        innerUV = UiMath::ConvertToTexCoords(innerUV, texture->get_width(), texture->get_height());
    }
    return true;
}

KemraEngine::Transform* UISlicedSprite::SnapPosition()
{
    KemraEngine::Transform* transform = GetCachedTransform();
    const Vector3 at = transform->get_localPosition();
    transform->set_localPosition(Vector3(std::nearbyint(at.x), std::nearbyint(at.y), std::nearbyint(at.z)));
    return transform;
}

void UISlicedSprite::MakePixelPerfect()
{
    KemraEngine::Transform* transform = SnapPosition();
    const Vector3 scale = transform->get_localScale();
    // Sizes become even, 13 to 12 and 15 to 16, so a centred widget on a whole position has its
    // edges on whole units too.
    transform->set_localScale(
        Vector3(2.0f * std::nearbyint(scale.x * 0.5f), 2.0f * std::nearbyint(scale.y * 0.5f), 1.0f));
}

// Negative sizes count as zero. A true result guarantees both sizes are above zero, which OnFill
// needs for its divisions.
bool UISlicedSprite::DrawableScale(Vector3* scale)
{
    *scale = GetCachedTransform()->get_localScale();
    scale->x = std::max(0.0f, scale->x);
    scale->y = std::max(0.0f, scale->y);
    return scale->x > 0.0f && scale->y > 0.0f;
}

void UISlicedSprite::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    Vector3 scale;
    if (!DrawableScale(&scale))
        return;
    // Equal rectangles mean no borders, so the plain sprite's single fill is enough.
    if (Rect::op_Equality(outerUV, innerUV))
    {
        UISprite::OnFill(verts, uvs, cols);
        return;
    }
    // Used as they stand without a texture: the outer rows and columns have no extent and the
    // centre cell covers the whole widget.
    float xs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float ys[4] = {0.0f, 0.0f, -1.0f, -1.0f};
    Vector2 uv[4] = {};
    if (KemraEngine::Texture* texture = LiveTexture())
    {
        const float size = atlas->GetPixelSize();
        // Widget size per texture width, so dividing by it gives a border relative to the widget:
        // 8 texels of 256 at scale 100 and pixel size 1 come to 0.08.
        const float texelX = scale.x / static_cast<float>(texture->get_width());
        const float texelY = scale.y / static_cast<float>(texture->get_height());
        const float left = size * (innerUV.get_xMin() - outerUV.get_xMin()) / texelX;
        const float right = size * (outerUV.get_xMax() - innerUV.get_xMax()) / texelX;
        // Comes out negative, as does the bottom border, because rows run downwards; CutEdges is
        // told so by the sign of -1.
        const float top = size * (innerUV.get_yMax() - outerUV.get_yMax()) / texelY;
        const float bottom = size * (outerUV.get_yMin() - innerUV.get_yMin()) / texelY;
        CutEdges(left, right, IsRightPivot(pivot), 1.0f, xs);
        CutEdges(top, bottom, IsBottomPivot(pivot), -1.0f, ys);
        // Starts at the top left: yMax goes with row 0, since texture coordinates grow upwards.
        uv[0] = Vector2(outerUV.get_xMin(), outerUV.get_yMax());
        uv[1] = Vector2(innerUV.get_xMin(), innerUV.get_yMax());
        uv[2] = Vector2(innerUV.get_xMax(), innerUV.get_yMin());
        uv[3] = Vector2(outerUV.get_xMax(), outerUV.get_yMin());
    }
    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            // Without the centre eight quads remain, leaving a frame.
            if (!fillCenter && x == 1 && y == 1)
                continue;
            Game::AddQuad(verts, uvs, cols, Vector2(xs[x], ys[y]), Vector2(xs[x + 1], ys[y + 1]),
                Vector2(uv[x].x, uv[y].y), Vector2(uv[x + 1].x, uv[y + 1].y), color);
        }
    }
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// The rectangles and the last scale are not serialized; UpdateUVs fills them again from the atlas
// and the transform.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UISlicedSprite, fillCenter, kFieldPublic),
    COVANE_FIELD(UISlicedSprite, inner, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UISlicedSprite, innerUV, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UISlicedSprite, lastScale, kFieldFamily | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISlicedSprite::Construct, kMethodPublic),
    // The sprite's slots this class overrides, in slot order.
    COVANE_METHOD(UISlicedSprite, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UISlicedSprite, OnFill, kVirtual),
    COVANE_METHOD(UISlicedSprite, get_border, kVirtual),
    COVANE_METHOD(UISlicedSprite, UpdateUVs, kVirtual),
    COVANE_METHOD_NAMED("get_fillCenter", &UISlicedSprite::GetFillCenter, kMethodPublic),
    COVANE_METHOD_NAMED("set_fillCenter", &UISlicedSprite::SetFillCenter, kMethodPublic),
    COVANE_METHOD_NAMED("get_innerUV", &UISlicedSprite::GetInnerUV, kMethodPublic),
};
KEMRA_GAME_CLASS(UISlicedSpriteClass, With(Game::DeclareGameClass("UISlicedSprite", "UISprite",
    kTypePublic | kTypeSerializable, sizeof(UISlicedSprite)), kFields, kMethods))
}

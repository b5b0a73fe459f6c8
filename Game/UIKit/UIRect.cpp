/*
 * Turns a size and a pivot into edges, first in local space and then, through the transform, in
 * world space. Both setters end in Recalculate, which refills all the cached values together, and
 * the world-edge getters go through Calculated, which does the same on first use. Code that moves
 * the transform has to call Recalculate itself before it reads the edges.
 */
#include "Game/UIKit/UIRect.h"

#include <cmath>

#include "Game/ScriptCalls.h"

using KemraEngine::Vector2;
using KemraEngine::Vector3;

void UIRect::SetSize(Vector2 value)
{
    // Recalculates even for an unchanged size, so setting the same value also refreshes the world
    // edges.
    size = value;
    Recalculate();
}

void UIRect::SetRectPivot(int32_t value)
{
    rectPivot = value;
    Recalculate();
}

float UIRect::ComputeLocalLeft()
{
    // The pivot lies at x = 0. For a width of 100 a centred pivot gives -50 and a right one -100;
    // the left pivots, like any unlisted value, fall to 0.
    switch (rectPivot)
    {
    case Top:
    case Center:
    case Bottom: return -size.x * 0.5f;
    case TopRight:
    case Right:
    case BottomRight: return -size.x;
    default: return 0.0f;
    }
}

float UIRect::ComputeLocalTop()
{
    // Local y grows upward, so the top is at or above the pivot for a size that is not negative: a
    // height of 40 gives 20 for a middle pivot, 40 for a bottom one and 0 for the rest.
    switch (rectPivot)
    {
    case Left:
    case Center:
    case Right: return size.y * 0.5f;
    case BottomLeft:
    case Bottom:
    case BottomRight: return size.y;
    default: return 0.0f;
    }
}

void UIRect::Recalculate()
{
    calculated = true;
    localLeft = ComputeLocalLeft();
    localRight = localLeft + size.x;
    localTop = ComputeLocalTop();
    localBottom = localTop - size.y;
    KemraEngine::Transform* transform = GetCachedTransform();
    // Each edge is sent through as a point on its axis, which gives the true edges while the
    // transform is not rotated. A centred width of 100 at world x 10 and scale 2 gives -90 and
    // 110.
    left = transform->TransformPoint(Vector3(localLeft, 0.0f, 0.0f)).x;
    right = transform->TransformPoint(Vector3(localRight, 0.0f, 0.0f)).x;
    top = transform->TransformPoint(Vector3(0.0f, localTop, 0.0f)).y;
    bottom = transform->TransformPoint(Vector3(0.0f, localBottom, 0.0f)).y;
    // A negative scale swaps the edges, so left can exceed right; the absolute value keeps the
    // width positive.
    worldWidth = std::abs(right - left);
    worldHeight = std::abs(top - bottom);
}

void UIRect::Awake()
{
    // Skipped when a setter or getter has already done the work.
    if (!calculated)
        Recalculate();
}

UIRect* UIRect::Calculated()
{
    if (!calculated)
        Recalculate();
    return this;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIRect, size, kFieldPublic),
    COVANE_FIELD(UIRect, rectPivot, kFieldPublic),
    COVANE_FIELD(UIRect, left, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, right, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, top, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, bottom, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, worldWidth, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, worldHeight, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, localLeft, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, localRight, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, localTop, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, localBottom, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIRect, calculated, kFieldPrivate | kFieldNotSerialized),
};
// get_localLeft and get_localTop are bound to the computing methods, not to the cached fields, so
// they are right even before the first Recalculate.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIRect::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_size", &UIRect::GetSize, kMethodPublic),
    COVANE_METHOD_NAMED("set_size", &UIRect::SetSize, kMethodPublic),
    COVANE_METHOD_NAMED("get_width", &UIRect::GetWidth, kMethodPublic),
    COVANE_METHOD_NAMED("set_width", &UIRect::SetWidth, kMethodPublic),
    COVANE_METHOD_NAMED("get_height", &UIRect::GetHeight, kMethodPublic),
    COVANE_METHOD_NAMED("set_height", &UIRect::SetHeight, kMethodPublic),
    COVANE_METHOD_NAMED("get_rectPivot", &UIRect::GetRectPivot, kMethodPublic),
    COVANE_METHOD_NAMED("set_rectPivot", &UIRect::SetRectPivot, kMethodPublic),
    COVANE_METHOD_NAMED("get_left", &UIRect::GetLeft, kMethodPublic),
    COVANE_METHOD_NAMED("get_right", &UIRect::GetRight, kMethodPublic),
    COVANE_METHOD_NAMED("get_top", &UIRect::GetTop, kMethodPublic),
    COVANE_METHOD_NAMED("get_bottom", &UIRect::GetBottom, kMethodPublic),
    COVANE_METHOD_NAMED("get_worldWidth", &UIRect::GetWorldWidth, kMethodPublic),
    COVANE_METHOD_NAMED("get_worldHeight", &UIRect::GetWorldHeight, kMethodPublic),
    COVANE_METHOD_NAMED("get_localLeft", &UIRect::ComputeLocalLeft, kMethodPublic),
    COVANE_METHOD_NAMED("get_localTop", &UIRect::ComputeLocalTop, kMethodPublic),
    COVANE_METHOD(UIRect, Recalculate, kMethodPublic),
    COVANE_METHOD(UIRect, Awake, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIRectClass, With(Game::DeclareGameClass("UIRect", "UIWidget",
    kTypePublic | kTypeSerializable, sizeof(UIRect)), kFields, kMethods))
}

/*
 * Draws a sprite of which only a part is shown, cut along a straight line or by an angle. OnFill
 * starts from the full quad and its texture rectangle and trims both by the same share, so the
 * picture is cut rather than squeezed. A quarter-circle fill is cut directly by AdjustRadial; half
 * and full circles are put together from two or four such sectors, turned into place by Rotate.
 * The setters raise the changed flag only when a value really differs.
 */
#include "Game/UIKit/UIFilledSprite.h"

#include <algorithm>
#include <cmath>

using KemraEngine::Color;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// The clamp matters: AdjustRadial can pass a factor that rounding has put just below 0.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// The unit square's corners, in the order the cut parts start from.
void UnitCorners(Vector2* v)
{
    v[0] = Vector2(0.0f, 0.0f);
    v[1] = Vector2(0.0f, 1.0f);
    v[2] = Vector2(1.0f, 1.0f);
    v[3] = Vector2(1.0f, 0.0f);
}

// The quarters of the full-circle fill as (x0, x1, y0, y1) in the unit
// square of the cut parts, whose x runs from the quad's right edge (0) to its
// left (1) and y from its top (0) to its bottom (1). Each row's x0 or x1 and
// y0 or y1 of 0.5 put the sector's centre, corner 2 after the quarter's
// rotation, at the middle of the quad. Read in order without invert: the
// top-left, bottom-left, bottom-right, then top-right quarter; with invert the
// rows are read from the last.
constexpr float kRadial360Quarters[4][4] = {
    {0.5f, 1.0f, 0.0f, 0.5f},
    {0.5f, 1.0f, 0.5f, 1.0f},
    {0.0f, 0.5f, 0.5f, 1.0f},
    {0.0f, 0.5f, 0.0f, 0.5f},
};
}

// The base runs first, so the values set here are the ones that last.
void UIFilledSprite::Construct()
{
    UISprite::Construct();
    fillDirection = Radial360;
    fillAmount = 1.0f;
}

void UIFilledSprite::SetFillDirection(int32_t value)
{
    if (fillDirection == value)
        return;
    fillDirection = value;
    changed = true;
}

void UIFilledSprite::SetFillAmount(float value)
{
    // Clamped before comparing, so setting 1.5 on a full sprite changes nothing.
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    if (fillAmount == clamped)
        return;
    fillAmount = clamped;
    changed = true;
}

void UIFilledSprite::SetInvert(bool value)
{
    if (invert == value)
        return;
    invert = value;
    changed = true;
}

// Cuts a rectangle to a sector around corner 2, treating positions and texture coordinates alike.
// Corner 0 must lie opposite, corner 1 share its x and corner 3 its y. Without invert the sector
// grows from the side of corner 1 towards corner 3, with invert the other way. Returns false when
// nothing is left to draw.
bool UIFilledSprite::AdjustRadial(Vector2* xy, Vector2* uv, float fill, bool invert)
{
    // Also catches the negative fills that OnFill passes for sectors not reached yet.
    if (fill < 0.001f)
        return false;
    if (!invert && fill > 0.999f)
        return true;
    float a = std::clamp(fill, 0.0f, 1.0f);
    // Without invert the angle measures the part removed, not the part kept: fill 0.25 gives 0.75
    // of a quarter turn, 67.5 degrees.
    if (!invert)
        a = 1.0f - a;
    const float angle = a * 1.5707964f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    float fx = 1.0f;
    float fy = 1.0f;
    if (s > c)
    {
        // Past 45 degrees the cutting ray leaves through the side holding corners 0 and 1. At 67.5
        // degrees fx is about 0.41, so corner 0 moves to 0.41 of the height above the centre.
        // Corner 3 joins it below, and the quad becomes a triangle.
        fx = c * (1.0f / s);
        if (!invert)
        {
            xy[0].y = Lerp(xy[2].y, xy[0].y, fx);
            xy[3].y = xy[0].y;
            uv[0].y = Lerp(uv[2].y, uv[0].y, fx);
            uv[3].y = uv[0].y;
        }
    }
    else if (c > s)
    {
        // Under 45 degrees the ray meets the side holding corners 0 and 3 instead. Without invert
        // only corner 3 slides along it, and all four corners stay distinct.
        fy = s * (1.0f / c);
        if (invert)
        {
            xy[0].x = Lerp(xy[2].x, xy[0].x, fy);
            xy[1].x = xy[0].x;
            uv[0].x = Lerp(uv[2].x, uv[0].x, fy);
            uv[1].x = uv[0].x;
        }
    }
    if (invert)
    {
        xy[1].y = Lerp(xy[2].y, xy[0].y, fx);
        uv[1].y = Lerp(uv[2].y, uv[0].y, fx);
    }
    else
    {
        xy[3].x = Lerp(xy[2].x, xy[0].x, fy);
        uv[3].x = Lerp(uv[2].x, uv[0].x, fy);
    }
    return true;
}

// Each turn shifts the corners by one place and swaps x with y. That moves the centre corner but
// keeps the layout AdjustRadial needs. On the unit square, corner 2 goes from (1, 1) to (1, 0),
// then (0, 0), then (0, 1). An odd number of turns also reverses the winding.
void UIFilledSprite::Rotate(Vector2* v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const Vector2 old[4] = {v[0], v[1], v[2], v[3]};
        v[3] = Vector2(old[2].y, old[2].x);
        v[2] = Vector2(old[1].y, old[1].x);
        v[1] = Vector2(old[0].y, old[0].x);
        v[0] = Vector2(old[3].y, old[3].x);
    }
}

void UIFilledSprite::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    const Rect r = outerUV;
    const float xMin = r.get_xMin(), xMax = r.get_xMax(), yMin = r.get_yMin(), yMax = r.get_yMax();
    // The quad spans x 0 to 1 and y 0 to -1, listed from the top right through bottom right and
    // bottom left to the top left.
    Vector2 xy[4] = {Vector2(1.0f, 0.0f), Vector2(1.0f, -1.0f), Vector2(0.0f, -1.0f), Vector2(0.0f, 0.0f)};
    Vector2 uv[4] = {Vector2(xMax, yMax), Vector2(xMax, yMin), Vector2(xMin, yMin), Vector2(xMin, yMax)};
    const float f = fillAmount;

    // One cut part of a radial fill, mapped from the unit square into the quad.
    auto emit = [&](const Vector2* oxy, const Vector2* ouv, bool odd) {
        for (int32_t k = 0; k < 4; ++k)
        {
            // Forward for an even number of turns, backward for an odd one, so every part winds
            // the same way as the plain quad.
            const int32_t i = odd ? k : 3 - k;
            verts->Add(Vector3(Lerp(xy[0].x, xy[2].x, oxy[i].x), Lerp(xy[0].y, xy[2].y, oxy[i].y), 0.0f));
            uvs->Add(Vector2(Lerp(uv[0].x, uv[2].x, ouv[i].x), Lerp(uv[0].y, uv[2].y, ouv[i].y)));
            cols->Add(color);
        }
    };

    switch (fillDirection)
    {
    case Horizontal:
    {
        // Without invert the left edge stays and the right one moves. With u from 0.2 to 0.6 and f
        // = 0.25, t is 0.1: the right edge lands at x 0.25 and u 0.3.
        const float t = (xMax - xMin) * f;
        if (invert)
        {
            xy[2].x = xy[3].x = 1.0f - f;
            uv[2].x = uv[3].x = xMax - t;
        }
        else
        {
            xy[0].x = xy[1].x = f;
            uv[0].x = uv[1].x = xMin + t;
        }
        break;
    }
    case Vertical:
    {
        // Without invert the fill rises from the bottom edge, with invert it comes down from the
        // top.
        const float t = (yMax - yMin) * f;
        if (invert)
        {
            xy[1].y = xy[2].y = -f;
            uv[1].y = uv[2].y = yMax - t;
        }
        else
        {
            xy[0].y = xy[3].y = -(1.0f - f);
            uv[0].y = uv[3].y = yMin + t;
        }
        break;
    }
    case Radial90:
        if (!AdjustRadial(xy, uv, f, invert))
            return;
        break;
    case Radial180:
        // Two sectors share a centre in the middle of the left edge. Without invert the lower half
        // fills first, with invert the upper.
        for (int32_t side = 0; side < 2; ++side)
        {
            Vector2 oxy[4], ouv[4];
            UnitCorners(oxy);
            UnitCorners(ouv);
            const int32_t turns = invert ? side : 1 - side;
            Rotate(oxy, turns);
            Rotate(ouv, turns);
            const bool first = (side == 1) != invert;
            const float a = first ? 1.0f : 0.5f;
            const float b = first ? 0.5f : 1.0f;
            // Corners 1 and 2 hold the edge shared by both halves, so they are moved to y 0.5.
            for (int32_t i = 1; i <= 2; ++i)
            {
                oxy[i].y = Lerp(a, b, oxy[i].y);
                ouv[i].y = Lerp(a, b, ouv[i].y);
            }
            // The fill is spread over the halves: f = 0.75 gives 1.5, a full first half, then 0.5
            // for the second.
            if (AdjustRadial(oxy, ouv, f * 2.0f - static_cast<float>(side), side != 1))
                emit(oxy, ouv, (side == 1) != invert);
        }
        return;
    case Radial360:
        // Filling starts at the top middle and runs counter-clockwise, or clockwise with invert.
        for (int32_t quarter = 0; quarter < 4; ++quarter)
        {
            Vector2 oxy[4], ouv[4];
            UnitCorners(oxy);
            UnitCorners(ouv);
            const int32_t turns = invert ? quarter : 3 - quarter;
            Rotate(oxy, turns);
            Rotate(ouv, turns);
            const float* row = kRadial360Quarters[invert ? 3 - quarter : quarter];
            for (int32_t i = 0; i < 4; ++i)
            {
                oxy[i] = Vector2(Lerp(row[0], row[1], oxy[i].x), Lerp(row[2], row[3], oxy[i].y));
                ouv[i] = Vector2(Lerp(row[0], row[1], ouv[i].x), Lerp(row[2], row[3], ouv[i].y));
            }
            // With f = 0.6 the quarters get 2.4, 1.4, 0.4 and -0.6: two full, one cut, one left
            // out. The invert argument alternates because each turn mirrors the corners, which
            // keeps the sweep going one way.
            if (AdjustRadial(oxy, ouv, f * 4.0f - static_cast<float>(quarter), quarter % 2 == 0))
                emit(oxy, ouv, (quarter % 2 == 1) != invert);
        }
        return;
    default:
        break;
    }
    // Reached by the straight fills, the quarter circle and unknown directions, which draw the
    // full quad. The circle cases return earlier, having emitted their parts.
    for (int32_t i = 0; i < 4; ++i)
    {
        verts->Add(Vector3(xy[i].x, xy[i].y, 0.0f));
        uvs->Add(uv[i]);
        cols->Add(color);
    }
}

namespace
{
using namespace covane;

// These carry no kFieldNotSerialized flag, unlike the fields of UIDrawCall and UIEventListener:
// they are settings, not run-time state.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIFilledSprite, fillDirection, kFieldPublic),
    COVANE_FIELD(UIFilledSprite, fillAmount, kFieldPublic),
    COVANE_FIELD(UIFilledSprite, invert, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIFilledSprite::Construct, kMethodPublic),
    COVANE_METHOD(UIFilledSprite, OnFill, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED("get_fillDirection", &UIFilledSprite::GetFillDirection, kMethodPublic),
    COVANE_METHOD_NAMED("set_fillDirection", &UIFilledSprite::SetFillDirection, kMethodPublic),
    COVANE_METHOD_NAMED("get_fillAmount", &UIFilledSprite::GetFillAmount, kMethodPublic),
    COVANE_METHOD_NAMED("set_fillAmount", &UIFilledSprite::SetFillAmount, kMethodPublic),
    COVANE_METHOD_NAMED("get_invert", &UIFilledSprite::GetInvert, kMethodPublic),
    COVANE_METHOD_NAMED("set_invert", &UIFilledSprite::SetInvert, kMethodPublic),
    COVANE_METHOD(UIFilledSprite, AdjustRadial, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIFilledSprite, Rotate, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UIFilledSpriteClass, With(Game::DeclareGameClass("UIFilledSprite", "UISprite",
    kTypePublic | kTypeSerializable, sizeof(UIFilledSprite)), kFields, kMethods))
}

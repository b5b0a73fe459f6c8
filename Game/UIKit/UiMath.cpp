/*
 * Helper functions for the widget kit: angles, packed colours, pixel and texture rectangles,
 * widget bounds and damped or springy motion. The two rectangle conversions undo each other, and
 * both flip y because pixels count from the top and texture coordinates from the bottom. The
 * bounds functions share one path: WidgetCorners gives a widget's corners in its own space, which
 * are then carried to world or root space and enclosed. The motion functions cut the frame time
 * into steps of a millisecond through StepCount. The table at the end registers functions with the
 * script runtime.
 */
#include "Game/UIKit/UiMath.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Bounds;
using KemraEngine::Color;
using KemraEngine::Mathf;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// One over 255, undoing the scale in ColorToInt.
constexpr float kByteToUnit = 0.003921569f;
// Before bits 24, 16 and 8 of IntToBinary.
constexpr char16_t kBinarySeparator = u' ';

float Round(float value)
{
    return std::nearbyint(value);
}

// The four corners of a widget in its own space.
void WidgetCorners(UIWidget* widget, Vector3 (&corners)[4])
{
    // The pivot offset places the centre of the box: offset (0, 0) with size (1, 1) puts it at
    // (0.5, -0.5), so x runs from 0 to 1 and y from -1 to 0. RelativeInnerBounds depends on the
    // order in which the corners are stored.
    const Vector2 size = widget->CallRelativeSize();
    const Vector2 offset = widget->CallPivotOffset();
    const float x = (offset.x + 0.5f) * size.x;
    const float y = (offset.y - 0.5f) * size.y;
    const Vector2 half = size * 0.5f;
    corners[0] = Vector3(x - half.x, y - half.y, 0.0f);
    corners[1] = Vector3(x - half.x, y + half.y, 0.0f);
    corners[2] = Vector3(x + half.x, y - half.y, 0.0f);
    corners[3] = Vector3(x + half.x, y + half.y, 0.0f);
}

// Grows `bounds` (started by the first corner when `first`) by the four
// corners of `own`'s space, taken into the root's space through `toRoot`.
void GrowInRoot(const KemraEngine::Matrix4x4& toRoot, KemraEngine::Transform* own, const Vector3 (&corners)[4],
    Bounds* bounds, bool* first)
{
    for (const Vector3& corner : corners)
    {
        // Passes through world space, so the widget may sit at any depth in the hierarchy. Each
        // corner is mapped on its own, which lets the box enclose a rotated widget too.
        const Vector3 local = toRoot.MultiplyPoint3x4(own->TransformPoint(corner));
        // The first corner starts the box, because growing a default one would also take in the
        // origin: corners from 10 to 20 would give 0 to 20.
        if (*first)
        {
            *bounds = Bounds::Make(local, Vector3::get_zero());
            *first = false;
        }
        else
            bounds->Encapsulate(local);
    }
}
}

// Adds or removes whole turns until the angle lies within -180 to 180, both ends included: 540
// becomes 180 and -190 becomes 170.
float UiMath::WrapAngle(float angle)
{
    while (angle > 180.0f)
        angle -= 360.0f;
    while (angle < -180.0f)
        angle += 360.0f;
    return angle;
}

// Both letter cases are accepted. Any other character gives 15, the same as F, so the result
// doesn't tell a caller that the input was not a hex digit.
int32_t UiMath::HexToDecimal(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    return 15;
}

// Red goes to the top byte and alpha to the lowest: opaque red packs to 0xFF0000FF, which is
// negative as an int32_t. The shifts are unsigned so that a large red never shifts into a sign
// bit. Components must be within 0 to 1, since nothing clamps them here.
int32_t UiMath::ColorToInt(Color color)
{
    const uint32_t r = static_cast<uint32_t>(Mathf::RoundToInt(color.r * 255.0f));
    const uint32_t g = static_cast<uint32_t>(Mathf::RoundToInt(color.g * 255.0f));
    const uint32_t b = static_cast<uint32_t>(Mathf::RoundToInt(color.b * 255.0f));
    const uint32_t a = static_cast<uint32_t>(Mathf::RoundToInt(color.a * 255.0f));
    return static_cast<int32_t>((r << 24) | (g << 16) | (b << 8) | a);
}

// Reads the bytes in ColorToInt's order, so a colour comes back from the round trip to within its
// rounding to 255 levels.
Color UiMath::IntToColor(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    return Color{static_cast<float>((v >> 24) & 0xFF) * kByteToUnit, static_cast<float>((v >> 16) & 0xFF) * kByteToUnit,
        static_cast<float>((v >> 8) & 0xFF) * kByteToUnit, static_cast<float>(v & 0xFF) * kByteToUnit};
}

covane::String* UiMath::IntToBinary(int32_t value, int32_t bits)
{
    std::u16string text;
    const uint32_t v = static_cast<uint32_t>(value);
    // Runs from the highest requested bit down, with i counting from 1. The separator comes before
    // its bit, so 5 in 8 bits gives a space and then 00000101. The mask keeps the shift below 32,
    // as a wider shift is undefined; bits above 32 repeat the low ones.
    for (int32_t i = bits; i > 0; --i)
    {
        if (i == 8 || i == 16 || i == 24)
            text += kBinarySeparator;
        text += ((v >> ((i - 1) & 31)) & 1u) != 0 ? u'1' : u'0';
    }
    return covane::StringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
}

Rect UiMath::ConvertToTexCoords(Rect rect, int32_t width, int32_t height)
{
    // Without a texture size there is nothing to divide by, so the rectangle comes back in pixels.
    if (width == 0 || height == 0)
        return rect;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    Rect out = rect;
    out.set_xMin(rect.get_xMin() / w);
    out.set_xMax(rect.get_xMax() / w);
    // The flip swaps the edges, so the new yMin comes from the old yMax. In a 256 pixel texture, y
    // from 0 to 64 becomes 0.75 to 1.
    out.set_yMin(1.0f - rect.get_yMax() / h);
    out.set_yMax(1.0f - rect.get_yMin() / h);
    return out;
}

Rect UiMath::ConvertToPixels(Rect rect, int32_t width, int32_t height, bool round)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float xMin = rect.get_xMin() * w;
    float xMax = rect.get_xMax() * w;
    float yMin = (1.0f - rect.get_yMax()) * h;
    float yMax = (1.0f - rect.get_yMin()) * h;
    if (round)
    {
        // The edges are rounded, not the size, which is then taken from the rounded edges.
        xMin = Round(xMin);
        xMax = Round(xMax);
        yMin = Round(yMin);
        yMax = Round(yMax);
    }
    return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
}

// Works on edges, so rectangles that share an edge still share it afterwards. The size can change:
// x from 0.4 to 10.6 becomes 0 to 11, a width of 11 instead of 10.2.
Rect UiMath::MakePixelPerfect(Rect rect)
{
    const float xMin = Round(rect.get_xMin());
    const float yMin = Round(rect.get_yMin());
    const float xMax = Round(rect.get_xMax());
    const float yMax = Round(rect.get_yMax());
    return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
}

Rect UiMath::MakePixelPerfectTexCoords(Rect rect, int32_t width, int32_t height)
{
    // Snaps in pixel space and converts back, since whole pixels can't be seen in texture
    // coordinates. ConvertToPixels has already rounded, so the MakePixelPerfect step leaves whole
    // edges as they are.
    return ConvertToTexCoords(MakePixelPerfect(ConvertToPixels(rect, width, height, true)), width, height);
}

namespace
{
bool SamplesAtPixelCorners()
{
    const int32_t platform = static_cast<int32_t>(KemraEngine::Application::get_platform());
    return platform == 2 || platform == 5 || platform == 7;
}
}

Vector3 UiMath::ApplyHalfPixelOffset(Vector3 position)
{
    // The shift is half a unit left and half a unit up; on other platforms the position is
    // returned unchanged.
    if (SamplesAtPixelCorners())
    {
        position.x -= 0.5f;
        position.y += 0.5f;
    }
    return position;
}

Vector3 UiMath::ApplyHalfPixelOffsetScaled(Vector3 position, Vector3 scale)
{
    if (SamplesAtPixelCorners())
    {
        // Each axis is decided by its own rounded size, and only even sizes shift: 64 by 33 moves
        // x and leaves y.
        if (Mathf::RoundToInt(scale.x) % 2 == 0)
            position.x -= 0.5f;
        if (Mathf::RoundToInt(scale.y) % 2 == 0)
            position.y += 0.5f;
    }
    return position;
}

// Returns the move that brings the content rectangle inside the area, to be added to its position;
// zero when it already fits.
Vector2 UiMath::ConstrainRectOffset(Vector2 minRect, Vector2 maxRect, Vector2 minArea, Vector2 maxArea)
{
    const Vector2 content = maxRect - minRect;
    const Vector2 area = maxArea - minArea;
    // Content larger than the area turns the limits round: the area grows by the excess on both
    // sides, so the content may slide as long as it covers the original area. With content 3 to 13
    // and area 2 to 8, the excess is 4, the area becomes -2 to 12 and the offset is -1.
    if (content.x > area.x)
    {
        const float diff = content.x - area.x;
        minArea.x -= diff;
        maxArea.x += diff;
    }
    if (content.y > area.y)
    {
        const float diff = content.y - area.y;
        minArea.y -= diff;
        maxArea.y += diff;
    }
    Vector2 offset(0.0f, 0.0f);
    // The area is now at least as wide as the content, so, rounding aside, just one of the two
    // tests on an axis can apply.
    if (minRect.x < minArea.x)
        offset.x += minArea.x - minRect.x;
    if (maxRect.x > maxArea.x)
        offset.x -= maxRect.x - maxArea.x;
    if (minRect.y < minArea.y)
        offset.y += minArea.y - minRect.y;
    if (maxRect.y > maxArea.y)
        offset.y -= maxRect.y - maxArea.y;
    return offset;
}

Bounds UiMath::AbsoluteWidgetBounds(KemraEngine::Transform* transform)
{
    covane::Array* found = transform->GetComponentsInChildren<UIWidget>(false);
    const size_t count = covane::ArrayLength(found);
    // With no widgets the result is an empty box at the transform's own position.
    if (count == 0)
        return Bounds::Make(transform->get_position(), Vector3::get_zero());
    // Starts inverted, so the first corner replaces both limits.
    Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector3 max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (size_t i = 0; i < count; ++i)
    {
        auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(found, i));
        Vector3 corners[4];
        WidgetCorners(widget, corners);
        KemraEngine::Transform* own = widget->GetCachedTransform();
        for (Vector3& corner : corners)
        {
            const Vector3 world = own->TransformPoint(corner);
            min = Vector3::Min(min, world);
            max = Vector3::Max(max, world);
        }
    }
    // Starts as a point at the minimum and grows to the maximum, which sets centre and extents
    // from the two limits.
    Bounds bounds = Bounds::Make(min, Vector3::get_zero());
    bounds.Encapsulate(max);
    return bounds;
}

Bounds UiMath::RelativeWidgetBounds(KemraEngine::Transform* root, KemraEngine::Transform* child)
{
    covane::Array* found = child->GetComponentsInChildren<UIWidget>(false);
    const size_t count = covane::ArrayLength(found);
    // The empty result sits at the origin of the root's space, not at the child's position as in
    // AbsoluteWidgetBounds.
    if (count == 0)
        return Bounds::Make(Vector3::get_zero(), Vector3::get_zero());
    const KemraEngine::Matrix4x4 toRoot = root->get_worldToLocalMatrix();
    // Shared by all the widgets, so only the first corner of the first widget starts the box.
    bool first = true;
    Bounds bounds{};
    for (size_t i = 0; i < count; ++i)
    {
        auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(found, i));
        Vector3 corners[4];
        WidgetCorners(widget, corners);
        GrowInRoot(toRoot, widget->GetCachedTransform(), corners, &bounds, &first);
    }
    return bounds;
}

Bounds UiMath::RelativeSpriteBounds(KemraEngine::Transform* root, UISprite* sprite)
{
    // Looked up once, on the first call, and kept.
    static covane::Class* slicedClass = covane::ClassFromFullName(UISlicedSprite::kScriptTypeName);
    // A sliced sprite is measured inside its border and alone; any other sprite also takes in the
    // widgets found below its transform.
    if (covane::ObjectIsInstanceOf(sprite, slicedClass))
        return RelativeInnerBounds(root, static_cast<UISlicedSprite*>(sprite));
    return RelativeWidgetBounds(root, sprite->GetCachedTransform());
}

Bounds UiMath::RelativeInnerBounds(KemraEngine::Transform* root, UISlicedSprite* sprite)
{
    Vector3 corners[4];
    WidgetCorners(sprite, corners);
    KemraEngine::Transform* own = sprite->GetCachedTransform();
    const Vector3 scale = own->get_localScale();
    // The border is in pixels and the corners are in the unit box, whose local scale is the size
    // in pixels, hence the divisions: a border of 10 on a scale of 200 moves an edge by 0.05.
    const KemraEngine::Vector4 border = sprite->CallBorder();
    // Corners 0 and 1 are on the left, 2 and 3 on the right; 0 and 2 at
    // the bottom, 1 and 3 at the top. The border is left, top, right, bottom.
    corners[0].x += border.x / scale.x;
    corners[1].x += border.x / scale.x;
    corners[2].x -= border.z / scale.x;
    corners[3].x -= border.z / scale.x;
    corners[0].y += border.w / scale.y;
    corners[2].y += border.w / scale.y;
    corners[1].y -= border.y / scale.y;
    corners[3].y -= border.y / scale.y;
    Bounds bounds{};
    bool first = true;
    GrowInRoot(root->get_worldToLocalMatrix(), own, corners, &bounds, &first);
    return bounds;
}

// One step for each millisecond, so the motion hardly depends on how time is split into frames.
// 0.016 s gives 16 steps; a frame under half a millisecond gives none and leaves the motion where
// it is.
int32_t UiMath::StepCount(float deltaTime)
{
    return Mathf::RoundToInt(deltaTime * 1000.0f);
}

// Returns the distance to move this frame and leaves the decayed momentum in place for the next
// call, so the caller must keep it between frames.
Vector3 UiMath::DampenMomentum(Vector3* momentum, float strength, float deltaTime)
{
    Vector3 offset = Vector3::get_zero();
    const int32_t steps = StepCount(deltaTime);
    for (int32_t i = 0; i < steps; ++i)
    {
        // The move uses the momentum before its decay. With momentum 100 and strength 9, two steps
        // add 6 and 5.946, and the momentum falls to 98.2081.
        offset = offset + *momentum * 0.06f;
        *momentum = *momentum * (1.0f - strength * 0.001f);
    }
    return offset;
}

// The same steps as DampenMomentum, for two components.
Vector2 UiMath::DampenMomentum2D(Vector2* momentum, float strength, float deltaTime)
{
    Vector2 offset(0.0f, 0.0f);
    const int32_t steps = StepCount(deltaTime);
    for (int32_t i = 0; i < steps; ++i)
    {
        offset = offset + *momentum * 0.06f;
        *momentum = *momentum * (1.0f - strength * 0.001f);
    }
    return offset;
}

// The share of the remaining way covered in this frame. Each step takes k of what is left, so the
// factor nears 1 without passing it: strength 10 gives k = 0.01, and two steps give 0.01, then
// 0.0199.
float UiMath::SpringFactor(float strength, float deltaTime)
{
    const float k = Mathf::Clamp01(strength * 0.001f);
    float f = 0.0f;
    const int32_t steps = StepCount(deltaTime);
    for (int32_t i = 0; i < steps; ++i)
        f = f + (1.0f - f) * k;
    return f;
}

// Steps the value directly, to the same result as a blend by SpringFactor, apart from float
// rounding: from 0 to 100 at strength 10, two steps give 1, then 1.99.
float UiMath::SpringStep(float from, float to, float strength, float deltaTime)
{
    const float k = Mathf::Clamp01(strength * 0.001f);
    const int32_t steps = StepCount(deltaTime);
    for (int32_t i = 0; i < steps; ++i)
        from = from + (to - from) * k;
    return from;
}

Vector2 UiMath::SpringStepVector2(Vector2 from, Vector2 to, float strength, float deltaTime)
{
    // One factor serves both components, so the point moves along the straight line to its target.
    return Vector2::Lerp(from, to, SpringFactor(strength, deltaTime));
}

Vector3 UiMath::SpringStepVector(Vector3 from, Vector3 to, float strength, float deltaTime)
{
    return Vector3::Lerp(from, to, SpringFactor(strength, deltaTime));
}

KemraEngine::Quaternion UiMath::SpringStepRotation(KemraEngine::Quaternion from, KemraEngine::Quaternion to,
    float strength, float deltaTime)
{
    return KemraEngine::Quaternion::Slerp(from, to, SpringFactor(strength, deltaTime));
}

// Subtracting the mapped origin cancels the transform's position and leaves its rotation and
// scale, as a direction or distance needs. With the transform at x = 5, unrotated and unscaled, a
// vector of 1 gives -4 - (-5) = 1.
Vector3 UiMath::WorldVectorToLocal(KemraEngine::Transform* transform, Vector3 vector)
{
    return transform->InverseTransformPoint(vector) - transform->InverseTransformPoint(Vector3(0.0f, 0.0f, 0.0f));
}

Vector3 UiMath::LocalVectorToWorld(KemraEngine::Transform* transform, Vector3 vector)
{
    return transform->TransformPoint(vector) - transform->TransformPoint(Vector3(0.0f, 0.0f, 0.0f));
}

// Wrapping the difference picks the shorter way round: from 350 to 10 is +20, not -340, and with
// maxAngle 5 the result is 355. maxAngle is the limit for one call and isn't scaled by time.
float UiMath::RotateTowards(float from, float to, float maxAngle)
{
    float d = WrapAngle(to - from);
    if (maxAngle < std::fabs(d))
        d = maxAngle * Mathf::Sign(d);
    // The sum isn't wrapped, so 350 turned by the full 20 gives 370.
    return from + d;
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// The COVANE_METHOD_NAMED rows register a second function under a script name already in the
// table, making script overloads. In C++ those functions have names of their own, so that taking
// their address is unambiguous.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UiMath, WrapAngle, kStatic),
    COVANE_METHOD(UiMath, HexToDecimal, kStatic),
    COVANE_METHOD(UiMath, ColorToInt, kStatic),
    COVANE_METHOD(UiMath, IntToColor, kStatic),
    COVANE_METHOD(UiMath, HexToColor, kStatic),
    COVANE_METHOD(UiMath, IntToBinary, kStatic),
    COVANE_METHOD(UiMath, ConvertToTexCoords, kStatic),
    COVANE_METHOD(UiMath, ConvertToPixels, kStatic),
    COVANE_METHOD(UiMath, MakePixelPerfect, kStatic),
    COVANE_METHOD_NAMED("MakePixelPerfect", &UiMath::MakePixelPerfectTexCoords, kStatic),
    COVANE_METHOD(UiMath, ApplyHalfPixelOffset, kStatic),
    COVANE_METHOD_NAMED("ApplyHalfPixelOffset", &UiMath::ApplyHalfPixelOffsetScaled, kStatic),
    COVANE_METHOD(UiMath, ConstrainRectOffset, kStatic),
    COVANE_METHOD(UiMath, AbsoluteWidgetBounds, kStatic),
    COVANE_METHOD(UiMath, RelativeWidgetBounds, kStatic),
    COVANE_METHOD_NAMED("RelativeWidgetBounds", &UiMath::RelativeWidgetBoundsOf, kStatic),
    COVANE_METHOD(UiMath, RelativeSpriteBounds, kStatic),
    COVANE_METHOD(UiMath, RelativeInnerBounds, kStatic),
    COVANE_METHOD(UiMath, DampenMomentum, kStatic),
    COVANE_METHOD(UiMath, DampenMomentum2D, kStatic),
    COVANE_METHOD(UiMath, SpringFactor, kStatic),
    COVANE_METHOD(UiMath, SpringStep, kStatic),
    COVANE_METHOD(UiMath, SpringStepVector2, kStatic),
    COVANE_METHOD(UiMath, SpringStepVector, kStatic),
    COVANE_METHOD(UiMath, SpringStepRotation, kStatic),
    COVANE_METHOD(UiMath, RotateTowards, kStatic),
};
// Sealed and abstract together mark a static class, which scripts can neither create nor derive
// from.
KEMRA_GAME_CLASS(UiMathClass, WithMethods(Game::DeclareGameClass("UiMath", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(UiMath)), kMethods))
}

#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

struct UISprite;
struct UISlicedSprite;

// The widget kit's arithmetic: angles, colour codes, rectangles and texture
// coordinates, the bounds of the widgets below a transform, and the spring
// and momentum steps of drag and scroll code. Springs and momentum step in
// whole milliseconds (n = delta time x 1000, halves to even), so that their
// result does not depend on the frame rate.
struct UiMath : covane::Object
{
    static constexpr const char* kScriptTypeName = "UiMath";

    static float WrapAngle(float angle);
    static int32_t HexToDecimal(char16_t ch);
    // Components x 255 rounded (halves to even), not clamped: outside 0..1
    // they go through the runtime's saturating conversion and wrap into the
    // neighbouring bytes.
    static int32_t ColorToInt(KemraEngine::Color color);
    static KemraEngine::Color IntToColor(int32_t value);
    static KemraEngine::Color HexToColor(uint32_t value) { return IntToColor(static_cast<int32_t>(value)); }
    // The low `bits` bits, highest first, with the separator before bits 24, 16 and 8.
    static covane::String* IntToBinary(int32_t value, int32_t bits);
    static KemraEngine::Rect ConvertToTexCoords(KemraEngine::Rect rect, int32_t width, int32_t height);
    static KemraEngine::Rect ConvertToPixels(KemraEngine::Rect rect, int32_t width, int32_t height, bool round);
    static KemraEngine::Rect MakePixelPerfect(KemraEngine::Rect rect);
    static KemraEngine::Rect MakePixelPerfectTexCoords(KemraEngine::Rect rect, int32_t width, int32_t height);
    // Half a pixel on the platforms that sample at pixel corners (never this player).
    static KemraEngine::Vector3 ApplyHalfPixelOffset(KemraEngine::Vector3 position);
    static KemraEngine::Vector3 ApplyHalfPixelOffsetScaled(KemraEngine::Vector3 position, KemraEngine::Vector3 scale);
    // The move that brings the rectangle into the area (grown on both sides
    // by what the rectangle exceeds it by).
    static KemraEngine::Vector2 ConstrainRectOffset(KemraEngine::Vector2 minRect, KemraEngine::Vector2 maxRect,
        KemraEngine::Vector2 minArea, KemraEngine::Vector2 maxArea);
    static KemraEngine::Bounds AbsoluteWidgetBounds(KemraEngine::Transform* transform);
    static KemraEngine::Bounds RelativeWidgetBounds(KemraEngine::Transform* root, KemraEngine::Transform* child);
    static KemraEngine::Bounds RelativeWidgetBoundsOf(KemraEngine::Transform* transform)
    {
        return RelativeWidgetBounds(transform, transform);
    }
    // A sliced sprite's inner area (RelativeInnerBounds), else the bounds of
    // the widgets below the sprite's transform; in root's space.
    static KemraEngine::Bounds RelativeSpriteBounds(KemraEngine::Transform* root, UISprite* sprite);
    // The sprite's box with each side pulled in by its border, in root's space.
    static KemraEngine::Bounds RelativeInnerBounds(KemraEngine::Transform* root, UISlicedSprite* sprite);
    // The offset the momentum carries over the delta time; the momentum decays.
    static KemraEngine::Vector3 DampenMomentum(KemraEngine::Vector3* momentum, float strength, float deltaTime);
    static KemraEngine::Vector2 DampenMomentum2D(KemraEngine::Vector2* momentum, float strength, float deltaTime);
    static float SpringFactor(float strength, float deltaTime);
    static float SpringStep(float from, float to, float strength, float deltaTime);
    static KemraEngine::Vector2 SpringStepVector2(KemraEngine::Vector2 from, KemraEngine::Vector2 to, float strength,
        float deltaTime);
    static KemraEngine::Vector3 SpringStepVector(KemraEngine::Vector3 from, KemraEngine::Vector3 to, float strength,
        float deltaTime);
    static KemraEngine::Quaternion SpringStepRotation(KemraEngine::Quaternion from, KemraEngine::Quaternion to,
        float strength, float deltaTime);
    static float RotateTowards(float from, float to, float maxAngle);

    // A world-space vector (not a point) in `transform`'s local space, and back.
    static KemraEngine::Vector3 WorldVectorToLocal(KemraEngine::Transform* transform, KemraEngine::Vector3 vector);
    static KemraEngine::Vector3 LocalVectorToWorld(KemraEngine::Transform* transform, KemraEngine::Vector3 vector);

    // Whole milliseconds in the delta time.
    static int32_t StepCount(float deltaTime);
};

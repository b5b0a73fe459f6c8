#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"

// One strip vertex: world position, colour, u along the strip, v across it.
struct TrailVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u;
    float v;
};
static_assert(sizeof(TrailVertex) == 24, "trail vertices are 24 bytes");

// What the builder is given; borrowed for the call and never stored, so its
// pointers are native width.
struct StripBuildParams
{
    TrailVertex* vertices;        // output: 2 vertices per point
    MinMaxAABB* bounds;           // grown by every point
    ColorRGBA32 colors[5];        // evenly spaced keys, when useFiveColors is set
    ColorRGBA32 startColor;
    ColorRGBA32 endColor;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float startWidth;
    float endWidth;
    uint8_t useFiveColors;
};

// A camera-facing strip through the points: 2 · count vertices. With fewer
// than two points there is no direction to face; nothing is written and the
// bounds stay as they were.
void BuildTrailStrip(const StripBuildParams& params, const Vector3f* points, int count);

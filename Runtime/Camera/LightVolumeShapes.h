#pragma once

#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"

// The shapes deferred lights are drawn as, generated once: triangle lists
// (three corners a triangle, counter-clockwise seen from outside).
// The two spheres circumscribe the unit sphere (every face lies at distance
// 1 or more from the centre), so a volume scaled by a light's range covers
// all it lights; the icosphere (80 faces) for lights large on screen, the
// icosahedron (20) for small ones. The pyramid has its apex at the origin
// and its base at z = 1, half-extent 1: a spot light's cone with cotangent 1.
// The box is the unit cube about the origin (corners at +-0.5), the shape
// reflection probes' boxes are drawn as.
// Thread safety: made on first use on the main thread.
enum LightVolumeShape
{
    kLightVolumeIcosphere = 0,
    kLightVolumeIcosahedron = 1,
    kLightVolumePyramid = 2,
    kLightVolumeBox = 3,
    kLightVolumeShapeCount = 4
};

const dynamic_array<Vector3f>& GetLightVolumeTriangles(LightVolumeShape shape);

// The smallest distance from the origin to the plane of any triangle.
float LightVolumeInradius(const dynamic_array<Vector3f>& triangles);

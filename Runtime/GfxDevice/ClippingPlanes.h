#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

class GfxDevice;

enum ProjectionPlane
{
    kPlaneLeft = 0,
    kPlaneRight,
    kPlaneBottom,
    kPlaneTop,
    kPlaneNear,
    kPlaneFar,
    kPlaneCount
};

// The six planes of a projection (or view-projection) matrix, normals of unit
// length pointing inside: left, right, bottom, top, near, far.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[kPlaneCount]);

// The planes of the device's projection × view into the built-in vectors
// "kemra_CameraWorldClipPlanes0" to "kemra_CameraWorldClipPlanes5".
void SetClippingPlaneShaderProps(GfxDevice& device);

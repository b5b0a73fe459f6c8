/*
 * Derives frustum planes by adding and subtracting matrix rows, then stores those of the device's
 * current matrices as built-in vectors. The stored values are a snapshot, to be refreshed after
 * the view or projection changes.
 */
#include "Runtime/GfxDevice/ClippingPlanes.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// The plane of row 3 plus `sign` times `row`, normal of unit length.
Plane PlaneOfRows(const Vector4f& r3, float sign, const Vector4f& row)
{
    // A point is inside the left side when -w <= x, that is (row 3 + row 0) · p >= 0. The identity
    // matrix gives (1, 0, 0, 1), or x >= -1.
    const Vector4f v(r3.x + sign * row.x, r3.y + sign * row.y, r3.z + sign * row.z, r3.w + sign * row.w);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The distance is divided too, or the plane would move.
    return Plane(v.x / length, v.y / length, v.z / length, v.w / length);
}
}

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[kPlaneCount])
{
    const Vector4f r0 = matrix.GetRow(0);
    const Vector4f r1 = matrix.GetRow(1);
    const Vector4f r2 = matrix.GetRow(2);
    const Vector4f r3 = matrix.GetRow(3);
    planes[kPlaneLeft] = PlaneOfRows(r3, 1.0f, r0);
    planes[kPlaneRight] = PlaneOfRows(r3, -1.0f, r0);
    planes[kPlaneBottom] = PlaneOfRows(r3, 1.0f, r1);
    planes[kPlaneTop] = PlaneOfRows(r3, -1.0f, r1);
    planes[kPlaneNear] = PlaneOfRows(r3, 1.0f, r2);
    planes[kPlaneFar] = PlaneOfRows(r3, -1.0f, r2);
}

void SetClippingPlaneShaderProps(GfxDevice& device)
{
    Plane planes[kPlaneCount];
    // Including the view puts the planes in world space.
    ExtractProjectionPlanes(device.GetProjectionMatrix() * device.GetViewMatrix(), planes);
    BuiltinShaderParams& params = device.GetBuiltinParamValues();
    for (int i = 0; i < kPlaneCount; ++i)
        params.GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i) =
            Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
}

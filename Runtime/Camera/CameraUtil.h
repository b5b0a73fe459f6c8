#pragma once

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"

class GfxDevice;
class Shader;

// Pixel-space helpers of the camera and render-loop code: rectangle
// rounding, pixel matrices and viewports, and projecting points for cameras.
// Stateless; the device calls are main-thread only.

namespace CameraUtilDetail
{
// x + 0.5 truncated toward zero rounds half up for x >= -0.5; below that a
// bias just under 1 makes the truncation go to the next integer down, so
// both sides of 0 round half up.
inline int RoundHalfUp(float value)
{
    constexpr float kNegativeRoundingBias = 0.99999994f;
    float shifted = value + 0.5f;
    if (shifted < 0.0f)
        shifted -= kNegativeRoundingBias;
    return (int)shifted;
}
}

// Rounds both edges of the rectangle half up (negative values too), so
// neighbouring rectangles share their edges. Negative right or top edges
// round like x and y. Inline: every pointer ray and projection asks for it.
inline RectInt RectfToRectInt(const Rectf& rect)
{
    using CameraUtilDetail::RoundHalfUp;
    const int x = RoundHalfUp(rect.x);
    const int y = RoundHalfUp(rect.y);
    // The far edges round by the same signed rule: a negative edge must not
    // go through an unsigned conversion, which is undefined.
    const int right = RoundHalfUp(rect.x + rect.width);
    const int top = RoundHalfUp(rect.y + rect.height);
    return RectInt(x, y, right - x, top - y);
}

// An orthographic projection of the rectangle with near -1 and far 100.
Matrix4x4f OrthoFromRect(const Rectf& rect);
// Moves the projection by half a texel when the device asks for it (y by the
// flip's sign); nothing otherwise.
void ApplyHalfTexelOffset(Matrix4x4f& matrix, bool flipped);
// OrthoFromRect with the half-texel offset of the active target, as the
// device projection; with `setViewIdentity` the view becomes the identity.
void LoadPixelMatrixForRect(const Rectf& rect, GfxDevice& device, bool setViewIdentity);
void SetViewportFromRect(const Rectf& rect, GfxDevice& device);

// A clip w this close to 0 puts the point on the camera plane.
constexpr float kMinProjectedW = 0.0000001f;

// Projects a world point to the pixel rectangle; z is the distance in front
// of the camera. False, with (0, 0, 0), when the point lies on the camera
// plane. Inline: callers project many points with the same matrices, and the
// compiler then reads them once.
inline bool CameraProject(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
    const RectInt& viewport, Vector3f& __restrict out)
{
    // All four rows, though z is not used: the compiler then makes one
    // vector of the rows, a column at a time.
    const float* m = worldToClip.GetPtr();
    float clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * world.x + m[row + 4] * world.y + m[row + 8] * world.z + m[row + 12];
    const float clipX = clip[0];
    const float clipY = clip[1];
    const float clipW = clip[3];
    // Selected rather than branched on, so loops over points stay straight.
    const bool projected = std::fabs(clipW) > kMinProjectedW;
    const float w = projected ? clipW : 1.0f;
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const float halfWidth = (float)viewport.width * 0.5f;
    const float halfHeight = (float)viewport.height * 0.5f;
    const float x = (float)viewport.x + (clipX / w + 1.0f) * halfWidth;
    const float y = (float)viewport.y + (clipY / w + 1.0f) * halfHeight;
    const float z = Dot(world - position, forward);
    out = projected ? Vector3f(x, y, z) : Vector3f(0.0f, 0.0f, 0.0f);
    return projected;
}
// The world point of a screen point at distance z in front of the camera.
// False, with (0, 0, 0), for an empty rectangle, a point that does not
// unproject or a result that is not finite.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& viewport, Vector3f& out);

// CameraUnProject in two steps, for callers that want one screen point at
// several distances (a ray's two ends): the first step does the divisions
// and does not depend on the distance, the second places the point.
struct UnprojectedScreenPoint
{
    Vector3f point;     // on the unprojection plane
    Vector3f position;  // the camera's
    Vector3f forward;
    float distance;     // of `point` along `forward`
    bool perspective;
};
bool CameraUnProjectPoint(float screenX, float screenY, const Matrix4x4f& cameraToWorld,
    const Matrix4x4f& clipToWorld, const RectInt& viewport, UnprojectedScreenPoint& out);
// The point at distance z; false, with (0, 0, 0), for a result that is not
// finite. Inline: a few operations, asked for with every pointer ray.
inline bool CameraPlaceUnprojected(const UnprojectedScreenPoint& u, float z, Vector3f& out)
{
    const Vector3f result = u.perspective ? u.position + (u.point - u.position) * (z / u.distance)
                                          : u.point - u.forward * (u.distance - z);
    if (!IsFinite(result))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out = result;
    return true;
}

// The device world matrix with its transform type.
void SetDeviceWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType);

// The empty hook called where a device rectangle has just been computed.
inline void NoOperation() {}

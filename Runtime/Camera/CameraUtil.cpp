/*
 * Sets up pixel-space projections and viewports on a device, and turns screen points back into
 * world points. The pixel matrix takes its half-texel shift before it reaches the device.
 * Unprojection finds a point at a fixed clip depth, then moves it to the requested distance; no
 * state is kept between calls.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
constexpr float kMinUnprojectDistance = 0.000001f;
}

Matrix4x4f OrthoFromRect(const Rectf& rect)
{
    Matrix4x4f matrix;
    matrix.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return matrix;
}

void ApplyHalfTexelOffset(Matrix4x4f& matrix, bool flipped)
{
    if (!GetGraphicsCaps().usesHalfTexelOffset)
        return;
    // For a rectangle 100 wide the x scale is 2 / 100 = 0.02, so the shift is 0.01 in clip space,
    // half a unit of the rectangle.
    matrix.Get(0, 3) -= 0.5f * matrix.Get(0, 0);
    matrix.Get(1, 3) += (flipped ? 0.5f : -0.5f) * matrix.Get(1, 1);
}

void LoadPixelMatrixForRect(const Rectf& rect, GfxDevice& device, bool setViewIdentity)
{
    Matrix4x4f projection = OrthoFromRect(rect);
    // The offset depends on the target active now, so set the target before calling this.
    RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
    // Render textures are drawn upside down relative to the back buffer.
    const bool flipped = active != nullptr && active->backBuffer == 0;
    ApplyHalfTexelOffset(projection, flipped);
    device.SetProjectionMatrix(projection);
    if (setViewIdentity)
        device.SetViewMatrix(Matrix4x4f::Identity());
}

void SetViewportFromRect(const Rectf& rect, GfxDevice& device)
{
    device.SetViewport(RectfToRectInt(rect));
}

bool CameraUnProjectPoint(float screenX, float screenY, const Matrix4x4f& cameraToWorld,
    const Matrix4x4f& clipToWorld, const RectInt& viewport, UnprojectedScreenPoint& out)
{
    // An empty rectangle would divide by zero below and give NaN, which
    // passes every later test as if it were a point.
    if (viewport.width == 0 || viewport.height == 0)
        return false;
    const float ndcX = 2.0f * (screenX - (float)viewport.x) / (float)viewport.width - 1.0f;
    const float ndcY = 2.0f * (screenY - (float)viewport.y) / (float)viewport.height - 1.0f;
    const float ndcZ = 0.95f;
    const float* m = clipToWorld.GetPtr();
    const float w = m[3] * ndcX + m[7] * ndcY + m[11] * ndcZ + m[15];
    if (std::fabs(w) <= kMinProjectedW)
        return false;
    out.point = Vector3f((m[0] * ndcX + m[4] * ndcY + m[8] * ndcZ + m[12]) / w,
        (m[1] * ndcX + m[5] * ndcY + m[9] * ndcZ + m[13]) / w, (m[2] * ndcX + m[6] * ndcY + m[10] * ndcZ + m[14]) / w);
    out.position = cameraToWorld.GetPosition();
    out.forward = -cameraToWorld.GetAxisZ();
    out.distance = Dot(out.point - out.position, out.forward);
    // The perspective placement divides by this distance. `out` is already partly filled here, so
    // callers must go by the result.
    if (std::fabs(out.distance) < kMinUnprojectDistance)
        return false;
    // A bottom row of 0, 0, 0, 1 keeps w at 1 for every point, so view rays are parallel;
    // otherwise the point is scaled along its ray from the camera position.
    out.perspective = m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f;
    return true;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& viewport, Vector3f& out)
{
    // Cleared first because a failed first step skips CameraPlaceUnprojected and its own zeroing.
    out = Vector3f(0.0f, 0.0f, 0.0f);
    UnprojectedScreenPoint unprojected;
    return CameraUnProjectPoint(screen.x, screen.y, cameraToWorld, clipToWorld, viewport, unprojected) &&
           CameraPlaceUnprojected(unprojected, screen.z, out);
}

void SetDeviceWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType)
{
    device.SetWorldMatrixAndType(matrix, (uint32_t)transformType);
}

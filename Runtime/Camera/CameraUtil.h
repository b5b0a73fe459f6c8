#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"

class GfxDevice;
class Shader;

// Pixel-space helpers of the camera and render-loop code: rectangle
// rounding, pixel matrices and viewports, and projecting points for cameras.
// Stateless; the device calls are main-thread only.

// Rounds both edges of the rectangle half up (negative values too), so
// neighbouring rectangles share their edges. Negative right or top edges
// round like x and y.
RectInt RectfToRectInt(const Rectf& rect);

// An orthographic projection of the rectangle with near -1 and far 100.
Matrix4x4f OrthoFromRect(const Rectf& rect);
// Moves the projection by half a texel when the device asks for it (y by the
// flip's sign); nothing otherwise.
void ApplyHalfTexelOffset(Matrix4x4f& matrix, bool flipped);
// OrthoFromRect with the half-texel offset of the active target, as the
// device projection; with `setViewIdentity` the view becomes the identity.
void LoadPixelMatrixForRect(const Rectf& rect, GfxDevice& device, bool setViewIdentity);
void SetViewportFromRect(const Rectf& rect, GfxDevice& device);

// Projects a world point to the pixel rectangle; z is the distance in front
// of the camera. False, with (0, 0, 0), when the point lies on the camera
// plane.
bool CameraProject(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
    const RectInt& viewport, Vector3f& out);
// The world point of a screen point at distance z in front of the camera.
// False, with (0, 0, 0), for an empty rectangle, a point that does not
// unproject or a result that is not finite.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& viewport, Vector3f& out);

// The device world matrix with its transform type.
void SetDeviceWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType);

// The empty hook called where a device rectangle has just been computed.
inline void NoOperation() {}

#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"

class Camera;

// The optional stereo device, as far as cameras use it: whether it is
// active, the per-eye and combined culling matrices, and the frame and eye
// brackets of a stereo render. No device of this host registers one; the
// player answers null through the camera hooks.
class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    virtual bool IsActive() const = 0;
    virtual Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) const = 0;
    virtual Matrix4x4f GetEyeProjectionMatrix(const Camera& camera, int eye) const = 0;
    // One view and projection that contain both eyes' frusta.
    virtual void GetCullingMatrices(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection) const = 0;
    virtual void BeginCameraFrame(Camera& camera) = 0;
    virtual void SelectEye(int eye) = 0;
    virtual void FinishEye(Camera& camera, int eye) = 0;
    virtual void FinishCameraFrame(Camera& camera) = 0;
};

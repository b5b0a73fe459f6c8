#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices for the scope of
// code that loads its own, and puts them back when it ends (projection, view,
// then world), with the clipping-plane values of the restored matrices.
class DeviceMatricesState
{
public:
    explicit DeviceMatricesState(GfxDevice& device);
    ~DeviceMatricesState();
    DeviceMatricesState(const DeviceMatricesState&) = delete;
    DeviceMatricesState& operator=(const DeviceMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for the view and projection matrices only (projection first).
class DeviceViewProjectionState
{
public:
    explicit DeviceViewProjectionState(GfxDevice& device);
    ~DeviceViewProjectionState();
    DeviceViewProjectionState(const DeviceViewProjectionState&) = delete;
    DeviceViewProjectionState& operator=(const DeviceViewProjectionState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Loads an orthographic projection of the unit square with the given planes
// and an identity view. When the device asks for a half-texel offset and
// `noHalfTexelOffset` is false, the square moves by half a pixel of the
// viewport (0.5 / width right, 0.5 / height down; nothing along an empty
// dimension).
void LoadPixelMatrix(float zNear, float zFar, bool noHalfTexelOffset, GfxDevice& device);

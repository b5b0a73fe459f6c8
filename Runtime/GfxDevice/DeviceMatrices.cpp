/*
 * Saves and restores device matrices by scope, and loads a unit-square projection for drawing in 0
 * to 1 coordinates. The guards copy the matrices when constructed and write them back when
 * destroyed, so the device must outlive them.
 */
#include "Runtime/GfxDevice/DeviceMatrices.h"

#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/GfxDevice/GfxDevice.h"

DeviceMatricesState::DeviceMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatricesState::~DeviceMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Comes last because it reads the projection and view back from the device.
    SetClippingPlaneShaderProps(m_Device);
}

DeviceViewProjectionState::DeviceViewProjectionState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjectionState::~DeviceViewProjectionState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetClippingPlaneShaderProps(m_Device);
}

// The world matrix is left as it was.
void LoadPixelMatrix(float zNear, float zFar, bool noHalfTexelOffset, GfxDevice& device)
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (GetGraphicsCaps().usesHalfTexelOffset && !noHalfTexelOffset)
    {
        const RectInt viewport = device.GetViewport();
        if (viewport.width != 0)
            offsetX = 0.5f / (float)viewport.width;
        // For a 200 x 100 viewport the offsets are 0.0025 and -0.005, so the square spans 0.0025
        // to 1.0025 and -0.005 to 0.995.
        if (viewport.height != 0)
            offsetY = -0.5f / (float)viewport.height;
    }
    Matrix4x4f projection;
    projection.SetOrtho(offsetX, 1.0f + offsetX, offsetY, 1.0f + offsetY, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::Identity());
}

#include "Runtime/GfxDevice/GfxDevice.h"

#include <new>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

GfxDevice::GfxDevice(GfxDeviceRenderer renderer)
    : m_InsideFrame(false), m_SRGBWrite(false), m_InvertProjectionMatrix(false), m_ActiveDisplay(0),
      m_DynamicVBOFrame(0), m_DynamicVBO(nullptr)
{
    m_Caps.renderer = renderer;
    m_WorldMatrix.SetIdentity();
    m_ViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
}

GfxDevice::~GfxDevice()
{
    KemraDeleteWithLabel(m_DynamicVBO, kMemGfxDevice);
}

bool GfxDevice::ReadPixels(int, int, int, int, ColorRGBA32*)
{
    return false;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

DynamicVBO* GfxDevice::CreateDynamicVBO()
{
    return KEMRA_NEW(DynamicVBO, kMemGfxDevice)(kMemDynamicGeometry);
}

namespace
{
GfxDevice* s_Device = nullptr;
bool s_DeviceOwned = false;

// Answers while no device is active. Built on first use and never destroyed:
// callers may ask during static destruction.
GfxDevice& DefaultNullDevice()
{
    alignas(NullGfxDevice) static unsigned char s_Storage[sizeof(NullGfxDevice)];
    static NullGfxDevice* s_Default = new (s_Storage) NullGfxDevice();
    return *s_Default;
}

void ReleaseActiveDevice()
{
    if (s_DeviceOwned)
        KemraDeleteWithLabel(s_Device, kMemGfxDevice);
    s_Device = nullptr;
    s_DeviceOwned = false;
}
}

GfxDevice& GetGfxDevice()
{
    return s_Device != nullptr ? *s_Device : DefaultNullDevice();
}

bool IsGfxDevicePresent()
{
    return s_Device != nullptr;
}

void CreateGfxDevice()
{
    ReleaseActiveDevice();
    s_Device = KEMRA_NEW(NullGfxDevice, kMemGfxDevice)();
    s_DeviceOwned = true;
    GlobalCallbacks::Get().gfxDeviceCreated.Invoke();
}

void DestroyGfxDevice()
{
    ReleaseActiveDevice();
}

GfxDevice* SetGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = s_Device;
    if (s_DeviceOwned)
        previous = nullptr;
    ReleaseActiveDevice();
    s_Device = device;
    return previous;
}

GfxDeviceEventCallbacks& GetGfxDeviceEventCallbacks()
{
    static constinit GfxDeviceEventCallbacks s_Callbacks;
    return s_Callbacks;
}

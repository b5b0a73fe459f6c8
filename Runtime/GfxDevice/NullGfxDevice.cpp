#include "Runtime/GfxDevice/NullGfxDevice.h"

NullGfxDevice::NullGfxDevice()
    : GfxDevice(kGfxRendererNull), m_BeginFrameCount(0), m_EndFrameCount(0), m_PresentFrameCount(0),
      m_PluginShutdownEventCount(0)
{
    m_Caps.rendererString = "Null";
}

void NullGfxDevice::BeginFrame()
{
    ++m_BeginFrameCount;
    GfxDevice::BeginFrame();
}

void NullGfxDevice::EndFrame()
{
    ++m_EndFrameCount;
    GfxDevice::EndFrame();
}

void NullGfxDevice::PresentFrame()
{
    ++m_PresentFrameCount;
}

void NullGfxDevice::SendPluginShutdownEvent()
{
    ++m_PluginShutdownEventCount;
}

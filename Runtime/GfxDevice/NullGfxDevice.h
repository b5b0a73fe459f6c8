#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

// A device that draws nothing: zero capabilities, renderer "Null", no sRGB,
// always in a valid state. It counts its frame calls and the plug-in shutdown
// events it was sent, so headless runs and tests can see the frames go by.
class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void SendPluginShutdownEvent() override;

    int GetBeginFrameCount() const { return m_BeginFrameCount; }
    int GetEndFrameCount() const { return m_EndFrameCount; }
    int GetPresentFrameCount() const { return m_PresentFrameCount; }
    int GetPluginShutdownEventCount() const { return m_PluginShutdownEventCount; }

private:
    int m_BeginFrameCount;
    int m_EndFrameCount;
    int m_PresentFrameCount;
    int m_PluginShutdownEventCount;
};

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/GfxDevice/GfxDevice.h"

GraphicsCaps& GetGraphicsCaps()
{
    return GetGfxDevice().GetCaps();
}

EngineString CheckGraphicsAPIRequirement(const GraphicsCaps& caps)
{
    if (caps.renderer == kGfxRendererNull)
        return EngineString();
    if (caps.shaderCaps < 20)
        return FormatString("the device's shader level %d.%d is below the 2.0 the engine needs", caps.shaderCaps / 10,
            caps.shaderCaps % 10);
    return EngineString();
}

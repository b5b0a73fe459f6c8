#pragma once

// What the command-buffer fuzz target and its seed program share: a quiet
// start of the object model, a recording device that renders to textures and
// the temporary texture pool, so that streams reach every command's work.
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace commandbufferfuzz
{
inline RecordingGfxDevice& StartDevice()
{
    static RecordingGfxDevice* device = [] {
        objectfuzz::Start();
        StartObjectModel();
        RecordingGfxDevice* made = new RecordingGfxDevice(kGfxRendererNull);
        SetGfxDevice(made);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.maxRenderTextureSize = 2048;
        TemporaryRenderTexturePool::Create();
        return made;
    }();
    return *device;
}
}

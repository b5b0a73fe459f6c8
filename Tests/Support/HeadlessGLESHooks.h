#pragma once

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"

// The OpenGL ES device's platform seam for tests: the main context is one
// headless surface of a fixed size, made on the first context request and
// kept until Release. Device events are counted.
class HeadlessGLESHooks
{
public:
    typedef decltype(GfxDeviceGLESHooks::prepareOverrideValues) PrepareOverrides;
    // Programs that link the shader layer pass its override preparation so
    // that per-draw property blocks reach the device.
    static void Install(int width = 8, int height = 8, PrepareOverrides prepareOverrides = nullptr)
    {
        s_Width = width;
        s_Height = height;
        s_Events = 0;
        s_Presents = 0;
        static GfxDeviceGLESHooks s_Hooks = {&CreateMasterContext, nullptr, nullptr, &Acquire, &ReleaseContext,
            &Present, nullptr, &SurfaceSize, &Event, nullptr};
        s_Hooks.prepareOverrideValues = prepareOverrides;
        SetGfxDeviceGLESHooks(&s_Hooks);
    }
    static void Release()
    {
        SetGfxDeviceGLESHooks(nullptr);
        Surface().Destroy();
    }
    static HeadlessGLSurface& Surface()
    {
        static HeadlessGLSurface s_Surface;
        return s_Surface;
    }
    static inline int s_Width = 8;
    static inline int s_Height = 8;
    // Initialise events add 1, shutdown events add 100.
    static inline int s_Events = 0;
    static inline int s_Presents = 0;
    static inline int s_LastEventKind = 0;
    static inline void* s_LastEventDevice = nullptr;

private:
    static bool CreateMasterContext(int majorVersion)
    {
        if (!Surface().IsValid() && !Surface().Create(s_Width, s_Height, majorVersion))
            return false;
        return Surface().MakeCurrent();
    }
    static void Acquire() { Surface().MakeCurrent(); }
    static void ReleaseContext() { Surface().Release(); }
    static void Present()
    {
        ++s_Presents;
        Surface().SwapBuffers();
    }
    static void SurfaceSize(int* width, int* height)
    {
        *width = Surface().GetWidth();
        *height = Surface().GetHeight();
    }
    static void Event(void* device, int kind, int event)
    {
        s_Events += event == 0 ? 1 : 100;
        s_LastEventKind = kind;
        s_LastEventDevice = device;
    }
};

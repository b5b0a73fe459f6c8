#pragma once

#include <cstdint>

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

class DynamicVBO;
struct ColorRGBA32;

// The event a device passes to the rendering callback when the engine shuts
// its plug-ins down.
constexpr int kGfxDevicePluginShutdownEvent = 4240;

// The interface through which the engine drives the graphics hardware. The
// base keeps the state every device shares (frame flag, matrices, sRGB
// write, projection inversion, active display) and answers for a device that
// draws nothing; a back end overrides what it has to tell its hardware,
// calling the base to keep the shared state.
// Thread safety: the thread that owns the device (the main thread).
class GfxDevice
{
public:
    explicit GfxDevice(GfxDeviceRenderer renderer);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    GfxDeviceRenderer GetRenderer() const { return m_Caps.renderer; }
    GraphicsCaps& GetCaps() { return m_Caps; }
    const GraphicsCaps& GetCaps() const { return m_Caps; }

    // Frame. BeginFrame and EndFrame set and clear the inside-frame flag.
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    virtual void PresentFrame() {}
    bool IsInsideFrame() const { return m_InsideFrame; }

    // False when the device cannot draw now (for example its surface is gone).
    virtual bool IsValidState() { return true; }
    // Tries to recover from an invalid state; true when the device can draw again.
    virtual bool HandleInvalidState() { return true; }
    // Forgets every cached render state, so the next draw sets all of it.
    virtual void InvalidateState() {}

    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    bool GetSRGBWrite() const { return m_SRGBWrite; }
    virtual void SetInvertProjectionMatrix(bool enable) { m_InvertProjectionMatrix = enable; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }

    // The end of the frame's dynamic geometry, and the frame value the
    // dynamic buffer moved to (DynamicVBO::AdvanceFrame).
    virtual void EndDynamicVBOFrame() {}
    virtual void NotifyDynamicVBOFrame(uint32_t frame) { m_DynamicVBOFrame = frame; }
    uint32_t GetNotifiedDynamicVBOFrame() const { return m_DynamicVBOFrame; }
    virtual void ResetFrameStats() {}
    virtual void SetActiveDisplay(int display) { m_ActiveDisplay = display; }
    int GetActiveDisplay() const { return m_ActiveDisplay; }

    // Tells the device's rendering callback that the plug-ins shut down
    // (event kGfxDevicePluginShutdownEvent).
    virtual void SendPluginShutdownEvent() {}
    // Around a native plug-in's render event.
    virtual void BeginPluginEvent() {}
    virtual void EndPluginEvent() {}

    // Reads the back buffer's rectangle into `pixels` (width * height, rows
    // from the bottom). False, pixels untouched, when there is nothing to read.
    virtual bool ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels);

    // The transforms draws use. Identity when the device is made.
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) { m_WorldMatrix = matrix; }
    virtual void SetViewMatrix(const Matrix4x4f& matrix) { m_ViewMatrix = matrix; }
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) { m_ProjectionMatrix = matrix; }
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }

    // The pixel rectangle draws go to; empty until someone sets it.
    virtual void SetViewport(const RectInt& rect) { m_Viewport = rect; }
    const RectInt& GetViewport() const { return m_Viewport; }

    // The device's dynamic geometry buffer, created on first use.
    DynamicVBO& GetDynamicVBO();

protected:
    // A back end with a buffer of its own makes it here (label GfxDevice).
    virtual DynamicVBO* CreateDynamicVBO();

    GraphicsCaps m_Caps;

private:
    bool m_InsideFrame;
    bool m_SRGBWrite;
    bool m_InvertProjectionMatrix;
    int m_ActiveDisplay;
    uint32_t m_DynamicVBOFrame;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    RectInt m_Viewport;
    DynamicVBO* m_DynamicVBO;
};

// The active device. Until one is created (or after it is destroyed) this is
// a process-wide null device, so callers never find none; IsGfxDevicePresent
// tells the two apart.
GfxDevice& GetGfxDevice();
bool IsGfxDevicePresent();

// Creates the device for this host and makes it active (this machine has no
// GPU: the null device stands in for every interface), then runs the
// gfxDeviceCreated list of GlobalCallbacks. Replaces and frees a device made
// before. Main thread.
void CreateGfxDevice();
// Frees the device CreateGfxDevice made; a borrowed device is only let go.
// Afterwards the default null device answers again.
void DestroyGfxDevice();
// Makes `device` (borrowed; null: none) the active device, for hosts and tests
// that bring their own. Answers the device active before. A device made by
// CreateGfxDevice is freed.
GfxDevice* SetGfxDevice(GfxDevice* device);

typedef void (*GfxDeviceResourceCallbackFunction)();

// Lists that the device layer raises around the loss of its resources: after
// a reset (resources gone and recreated, so textures built on the CPU side
// must be rebuilt) and before a clean-up (resources about to go, so caches of
// geometry made for the device must be dropped). No back end of this host
// loses its resources, so nothing raises them yet.
struct GfxDeviceEventCallbacks
{
    CallbackArray<GfxDeviceResourceCallbackFunction> afterDeviceReset;
    CallbackArray<GfxDeviceResourceCallbackFunction> beforeDeviceCleanup;
};
GfxDeviceEventCallbacks& GetGfxDeviceEventCallbacks();

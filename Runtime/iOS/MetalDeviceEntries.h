#pragma once

// The platform side of the Metal device: the hooks through which it reaches
// the shell's Metal device, queue and main display surfaces, and the Metal
// views of the shell's surface records (which describe the shell's textures
// in the one record layout both APIs share).
// Thread safety: main thread only.

class GfxDeviceMetal;
struct RenderSurfaceBase;

void InstallMetalDeviceHooks();
// The record in the Metal device's layout that stands for `display` (made on
// first use, refreshed with the record's size and textures on each call;
// null for null). It lives until the display record is destroyed.
RenderSurfaceBase* GetMetalViewOfSurface(RenderSurfaceBase* display);
void ForgetMetalViewOfSurface(const RenderSurfaceBase* display);
// Every view at once, when the engine lets go of the device: the shell keeps
// its display records for the process, and a view asked for later is made
// again.
void ForgetAllMetalViews();
// The views alive: what a start and end of the engine must leave as it found.
int GetLiveMetalViewCount();
// The Metal device when it is the one drawing, else null.
GfxDeviceMetal* GetCurrentMetalDevice();
bool IsMetalDeviceCurrent();

#pragma once

#include "Classes/Display/DisplaySurface.h"

// The Metal side of the display surfaces: the same steps as the OpenGL ES
// side over the recording Metal layer, with a drawable acquired at each
// frame's start and presented on the engine's current command buffer.
// Thread safety: main thread only.

// With Metal selected, once after the graphics device is up: the multisample
// capability flag is set.
void EnableMetalMultisampling();
void BuildSystemSurfaceMTL(KemraDisplaySurfaceMTL* surface);
void ReleaseSystemSurfaceMTL(KemraDisplaySurfaceMTL* surface);
void BuildTargetBuffersMTL(KemraDisplaySurfaceMTL* surface);
void ReleaseTargetBuffersMTL(KemraDisplaySurfaceMTL* surface);
void BuildDepthBufferMTL(KemraDisplaySurfaceMTL* surface);
void ReleaseDepthBufferMTL(KemraDisplaySurfaceMTL* surface);
void WrapEngineSurfacesMTL(KemraDisplaySurfaceMTL* surface);
void ReleaseEngineSurfacesMTL(KemraDisplaySurfaceMTL* surface);
// The frame's drawable; with none the display draws nothing this frame, and
// with one that has no texture the cameras are detached from its surfaces.
void BeginFrameSurfaceMTL(KemraDisplaySurfaceMTL* surface);
void EndFrameSurfaceMTL(KemraDisplaySurfaceMTL* surface);
void PreparePresentMTL(KemraDisplaySurfaceMTL* surface);
void PresentSurfaceMTL(KemraDisplaySurfaceMTL* surface);

extern const char* const kMetalHelperFile;

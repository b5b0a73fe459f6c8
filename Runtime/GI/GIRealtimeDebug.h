#pragma once

#include <cstdint>

#include "Runtime/Core/Hash128.h"

class EnlightenRuntimeManager;
class Texture2D;

// What the real-time GI debug view shows: one renderer's GI texture of one
// type (GITextureType). Made by a runtime-initialise function, freed by its
// cleanup. Nothing in the player sets a renderer yet, so the view stays idle.
// Thread safety: main thread only.
struct GIRealtimeState
{
    int32_t renderer = 0;
    int32_t textureType = 3;
    Hash128 systemHash;
    Hash128 textureKey;
    Texture2D* debugTexture = nullptr;
    int filterMode = 0;
    bool cycling = false;
    bool paused = false;
    int index = 0;
    float interval = 2.0f;
    double nextStep = 0.0;
};

bool HasGIRealtimeState();
GIRealtimeState& GetGIRealtimeState();

// SpookyHash of the type with the system hash as both seeds, chained with
// the albedo counter (types 1, 2) or the upload counter (3, 4, 7): a new
// albedo or upload rebuilds the texture of the types that show it.
Hash128 GIDebugTextureKey(const EnlightenRuntimeManager& manager, const Hash128& systemHash, int textureType);
// A texture of the system's albedo (1) or emission (2) pixels, of its
// rectangle of the atlas irradiance (3, and 0) or directionality (4), or of
// its input points as the solver's last step lit them (7); null for other
// types and missing data.
Texture2D* BuildGIDebugTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int textureType);
// The per-camera step at `now` seconds since start-up: cycles when asked,
// and rebuilds the debug texture when its key changed. Drawing the overlay
// is not built yet.
void GIRealtimeCameraUpdate(GIRealtimeState& state, double now);
// The GI renderers of the scene mapping in order; step `step` from the
// current index (wrapped), taking that renderer and its system hash.
void StepGIRealtimeRenderer(GIRealtimeState& state, int step);

#pragma once

#include <cstdint>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

class EnlightenRuntimeManager;
class Renderer;
class Texture2D;

// The shaders the view draws with, found by name: the player data carries
// them as always-included shaders.
inline constexpr const char* kGIDebugOverlayShader = "Hidden/GIDebug/TextureUV";
inline constexpr const char* kGIDebugColourShader = "Unlit/Color";
inline constexpr const char* kGIDebugLayoutShader = "Hidden/GIDebug/UV1sAsPositions";

// What the real-time GI debug view shows: one renderer's GI texture of one
// type (GITextureType). Made by a runtime-initialise function, freed by its
// cleanup. The player's `-gi-debug-renderer` and `-gi-debug-type` switches
// set it; without them the view stays idle.
// Thread safety: main thread only.
struct GIRealtimeState
{
    int32_t renderer = 0;
    int32_t textureType = 3;
    Hash128 systemHash;
    Hash128 textureKey;
    // Owned; by instance ID, since the run's end may destroy it first.
    PPtr<Texture2D> debugTexture;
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
// rebuilds the debug texture when its key changed, then draws a mesh
// renderer's bounding box and the overlay at scale 1.
void GIRealtimeCameraUpdate(GIRealtimeState& state, double now);

// The overlay's size in pixels: the texture's own at a scale not above 0,
// else as tall as fits (scale × the screen less 10 pixels) at the texture's
// aspect.
struct GIOverlayRect
{
    int width;
    int height;
};
GIOverlayRect GIDebugOverlayRect(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale);
// "_Decode_HDR" of a texture type: RGBM of range 97 for emission, 5 for
// irradiance; x < 0 shows texels as they are.
Vector4f GIDebugDecodeInstructions(int textureType);
// The overlay in the lower-left corner: a border at (4, 4), the texture at
// (5, 5), and with a positive scale a mesh renderer's UV layout over it.
// The device's viewport and matrices are kept. False when a debug shader is
// missing.
bool DrawGIDebugOverlay(Texture2D& texture, Renderer* renderer, int textureType, float scale);
// Watches `renderer` (an instance ID) when the scene mapping lists it: its
// index in the mapping and its system's input hash; false, the state
// unchanged, when it lists no such renderer.
bool SelectGIRealtimeRenderer(GIRealtimeState& state, int32_t renderer);
// The GI renderers of the scene mapping in order; step `step` from the
// current index (wrapped), taking that renderer and its system hash.
void StepGIRealtimeRenderer(GIRealtimeState& state, int step);

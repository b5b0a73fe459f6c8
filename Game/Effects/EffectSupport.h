#pragma once

#include <cstdint>

#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// What every image effect of the game shares: property names as script
// strings, the hide flags of what the effects make, materials made from a
// shader field and destroyed at once, and the smallest size a temporary may
// have. Main thread only (inside a camera's render).
namespace Game::Effects
{
// Hidden and never saved: what the first group and the post-processor make.
constexpr int32_t kHiddenNotSaved = 61;
// Not saved: the blur effect's shared material.
constexpr int32_t kNotSaved = 52;

// A shader property's name as the material setters take it.
covane::String* Property(const char* name);

// A size divided for a smaller temporary, never below one pixel: the pool
// reads 0 or less as a camera-relative size, and a device refuses an
// empty texture, so the chain would write nothing.
constexpr int32_t Divided(int32_t size, int32_t divisor) { return size / divisor > 0 ? size / divisor : 1; }
// Half of a size, 1 once it is below 2.
constexpr int32_t Halved(int32_t size) { return Divided(size, 2); }

// A pool temporary of at least 1 x 1 (default format unless given).
KemraEngine::RenderTexture* Temporary(int32_t width, int32_t height, int32_t depthBits = 0,
    KemraEngine::RenderTextureFormat format = KemraEngine::RenderTextureFormat::Default);

// A new material on `shader` with `hideFlags`; null for a null shader.
KemraEngine::Material* MakeMaterial(KemraEngine::Shader* shader, int32_t hideFlags);
// `material`, made from `shader` when it is missing (destroyed or never made).
KemraEngine::Material* EnsureMaterial(KemraEngine::Ref<KemraEngine::Material>& material, KemraEngine::Shader* shader,
    int32_t hideFlags);
// Destroys the material at once when it exists; the field is cleared.
void DestroyKept(KemraEngine::Ref<KemraEngine::Material>& material);
void DestroyKept(KemraEngine::Ref<KemraEngine::RenderTexture>& texture);

// Whether `shader` exists and runs on this device.
bool Supported(KemraEngine::Shader* shader);
}

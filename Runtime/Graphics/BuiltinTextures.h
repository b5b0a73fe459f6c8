#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Cubemap;
class Texture2D;
class Texture3D;

// The textures the engine generates itself rather than loads: neutral
// colours for missing shader textures, a flat normal map, lighting lookup
// tables (attenuation, halo, N·H × roughness), random rotations, dither
// masks and the default 2D, volume and cube textures. Each is made from code once
// and kept for the life of the process (hide flags keep it out of scene
// unloads); start-up binds them to the device's built-in texture properties
// and hands the per-dimension defaults to the shader value resolvers.
// Thread safety: main thread only.

// Creates the textures once; later calls do nothing. Needs the device's
// capabilities: the attenuation ramp is 16-bit where the device takes the
// two-byte format, else Alpha8.
void InitializeBuiltinTextures();
// Destroys them (start-up may then make them again).
void CleanupBuiltinTextures();

// Null before InitializeBuiltinTextures.
Texture2D* GetBuiltinAttenuationTexture();
Texture2D* GetBuiltinHaloTexture();
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
TextureID GetBuiltinBlackTextureID();
Cubemap* GetBuiltinBlackCube();
TextureID GetBuiltinBlackCubeTextureID();
// Null on a device without volume textures.
Texture3D* GetBuiltinDitherMask3D();
// By name ("KemraRed"); null when there is none.
Texture2D* GetBuiltinTexture(const char* name);

// The texel rules, one value per texel: the attenuation ramp at x of a row of
// `width` texels, scaled to `maxValue` (65535 or 255); the halo falloff byte
// at (x, y) of a width × height square.
uint32_t BuiltinAttenuationTexel(int x, int width, float maxValue);
// The light attenuation every light shares, over the squared distance
// normalised by the squared range: 1 / (1 + 25 d), fading linearly to 0
// between d = 0.64 and 1, and 0 beyond.
float LightAttenuationCurve(float d);
uint8_t BuiltinHaloTexel(int x, int y, int width, int height);
// RGBA32 bytes (R lowest) of the rotation for one output of the generator.
uint32_t BuiltinRandomRotationTexel(uint32_t random);
// The specular lookup at (x, y) of width × height, scaled to `maxValue`.
uint32_t BuiltinNHxRoughnessTexel(int x, int y, int width, int height, float maxValue);
// Byte `index` (0-255) of the sixteen 4 × 4 dither slices.
uint8_t BuiltinDitherMaskByte(int index);

#pragma once

#include <cstdint>

class Texture2D;

// The textures the engine generates itself rather than loads: so far the
// light attenuation ramp and the halo falloff that lighting binds globally.
// Each is a 2D texture made from code once, clamp-wrapped, and kept for the
// life of the process (hide flags keep it out of scene unloads).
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

// The texel rules, one value per texel: the attenuation ramp at x of a row of
// `width` texels, scaled to `maxValue` (65535 or 255); the halo falloff byte
// at (x, y) of a width × height square.
uint32_t BuiltinAttenuationTexel(int x, int width, float maxValue);
// The light attenuation every light shares, over the squared distance
// normalised by the squared range: 1 / (1 + 25 d), fading linearly to 0
// between d = 0.64 and 1, and 0 beyond.
float LightAttenuationCurve(float d);
uint8_t BuiltinHaloTexel(int x, int y, int width, int height);

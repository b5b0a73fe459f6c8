#pragma once

#include "Runtime/Core/Math/Vector4.h"

// The HDR decode vector (multiplier, exponent, offset, 0) that shaders get
// beside a texture property under its "_HDR" name, from the texture's
// lightmap format. `sRGBSampling`: linear rendering of sRGB-encoded data.
// With no texture, callers ask for format 0 and false.
Vector4f GetTextureDecodeValues(int lightmapFormat, bool sRGBSampling);
// The same rule scaled by an intensity (a reflection probe's).
Vector4f GetTextureDecodeValuesForColor(int lightmapFormat, bool sRGBSampling, float intensity);

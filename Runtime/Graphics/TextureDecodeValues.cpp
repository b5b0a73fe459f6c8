/*
 * Maps a lightmap format number to the four floats a shader needs to decode HDR texels. The plain
 * function picks a fixed vector, while the colour variant folds an intensity into the multiplier.
 * Both keep the same case groups, so a format added to one switch needs its twin in the other.
 */
#include "Runtime/Graphics/TextureDecodeValues.h"

#include <cmath>

#include "Runtime/Core/Math/ColorSpace.h"

namespace
{
// 2^2.2 and 5^2.2, as the shaders expect them.
constexpr float kTwoToGamma = 4.5947938f;
constexpr float kFiveToGamma = 34.493244f;
}

Vector4f GetTextureDecodeValues(int lightmapFormat, bool sRGBSampling)
{
    switch (lightmapFormat)
    {
        case 1: case 7:
            return Vector4f(sRGBSampling ? kTwoToGamma : 2.0f, 0.01f, 0.0f, 0.0f);
        case 2: case 5:
            return sRGBSampling ? Vector4f(kFiveToGamma, 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
        case 4:
            return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureDecodeValuesForColor(int lightmapFormat, bool sRGBSampling, float intensity)
{
    switch (lightmapFormat)
    {
        case 0:
            return Vector4f(sRGBSampling ? GammaToLinearSpace(intensity) : intensity, 0.01f, 0.0f, 0.0f);
        // The doubling happens before the conversion to linear, so the whole product is converted:
        // intensity 1.5 passes 3.0 to GammaToLinearSpace.
        case 1: case 7:
            return Vector4f(sRGBSampling ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity, 0.01f, 0.0f, 0.0f);
        case 2: case 5:
            return sRGBSampling ? Vector4f(GammaToLinearSpace(intensity) * kFiveToGamma, 2.2f, 0.0f, 0.0f)
                                : Vector4f(5.0f * intensity, 1.0f, 0.0f, 0.0f);
        // Here and in the default case the intensity and sRGBSampling have no effect.
        case 4:
            return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

// Order-2 spherical harmonics of RGB radiance: red coefficients 0..8, green
// 9..17, blue 18..26. Within a channel: constant, y, z, x, xy, yz, 3z² - 1,
// xz, x² - y².
struct SphericalHarmonicsL2
{
    enum { kCoeffCount = 9, kFloatCount = 27 };
    float sh[kFloatCount];

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // The colour added unscaled to the constant terms.
    void AddAmbient(const ColorRGBAf& color);
    // Projection of a light from the unit direction d, with the clamped-cosine
    // convolution folded in.
    void AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color);
    // v[0..2]: red, green, blue first-order sets (c0, c1, c2, c3).
    void AddWeightedL1(const Vector4f v[3], float weight);

    float& operator[](int i) { return sh[i]; }
    const float& operator[](int i) const { return sh[i]; }
};
static_assert(sizeof(SphericalHarmonicsL2) == 108, "27 floats");

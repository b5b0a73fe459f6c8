/*
 * Accumulates lighting as nine coefficients per colour channel, stored red, then green, then blue.
 * The adders sum into what is already there, so a fresh accumulation must start with SetZero.
 * Within a channel, entry 0 is constant, entries 1 to 3 follow y, z and x, and the rest are
 * quadratic.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

void SphericalHarmonicsL2::SetZero()
{
    for (float& f : sh)
        f = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += weight * other.sh[i];
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

// The direction must have unit length, as the quadratic terms do not rescale it. White light along
// (0, 0, 1) adds about 0.235 to entry 0, 0.471 to entry 2 and 0.147 to entry 6 of each channel.
void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    // 16π/17: normalises the band factors so a light integrates to its colour.
    const float kNormalization = 2.9567931f;
    const float x = d.x, y = d.y, z = d.z;
    const float basis[kCoeffCount] = {
        0.2820948f,
        -0.4886025f * y,
        0.4886025f * z,
        -0.4886025f * x,
        1.0925485f * x * y,
        -1.0925485f * y * z,
        0.9461747f * (z * z - 1.0f / 3.0f),
        -1.0925485f * x * z,
        0.5462742f * (x * x - y * y),
    };
    // The negative signs match those in the basis and cancel in the product.
    const float convolution[kCoeffCount] = {
        0.2820948f, -0.3257350f, 0.3257350f, -0.3257350f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f
    };
    const float channel[3] = { color.r, color.g, color.b };
    for (int c = 0; c < 3; ++c)
    {
        float k = channel[c] * kNormalization;
        for (int i = 0; i < kCoeffCount; ++i)
            sh[c * kCoeffCount + i] += (k * basis[i]) * convolution[i];
    }
}

void SphericalHarmonicsL2::AddWeightedL1(const Vector4f v[3], float weight)
{
    SphericalHarmonicsL2 t;
    t.SetZero();
    for (int c = 0; c < 3; ++c)
    {
        // Input is (constant, x, y, z), hence the reordering.
        t.sh[c * kCoeffCount + 0] = v[c].x;
        t.sh[c * kCoeffCount + 1] = 2.0f * v[c].z;
        t.sh[c * kCoeffCount + 2] = 2.0f * v[c].w;
        t.sh[c * kCoeffCount + 3] = 2.0f * v[c].y;
    }
    AddWeighted(t, weight);
}

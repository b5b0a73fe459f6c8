/*
 * Times each operation in two loops over kCount elements, one through a KemraEngine type and one
 * through a local struct and free function. The buffer templates fill both sides from the same
 * expressions, and each instance is built on first use and then shared by later cases. The loops
 * overwrite only the output arrays, so the order of cases leaves the inputs unchanged. Each pass
 * ends by exposing the output and clobbering memory, which keeps the compiler from dropping the
 * stores.
 */
#include <benchmark/benchmark.h>

#include "ScriptAPI/math/MathValueTypes.h"

// The script value types' rotation and interpolation over 10,000 values, and
// colour interpolation and rectangle tests, beside the same formulas, in the
// same order, on plain structs: the script members must inline to the bare
// arithmetic.
namespace
{
constexpr int kCount = 10000;

struct PlainVector
{
    float x, y, z;
};
struct PlainQuaternion
{
    float x, y, z, w;
};

// Expands q into a rotation matrix and multiplies v by it. Nothing normalises q, so the result is
// a pure rotation only for unit length. With q = (0, 0, 1, 0), zz is 2 and (1, 0, 0) becomes (-1,
// 0, 0), a half turn about z.
PlainVector PlainRotate(const PlainQuaternion& q, const PlainVector& v)
{
    float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    // The brackets add the x and y terms before the z term. Float addition is not associative, so
    // regrouping could change the last bits and the arithmetic being compared.
    return PlainVector{((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y) + (xz + wy) * v.z,
        ((xy + wz) * v.x + (1.0f - (xx + zz)) * v.y) + (yz - wx) * v.z,
        ((xz - wy) * v.x + (yz + wx) * v.y) + (1.0f - (xx + yy)) * v.z};
}

PlainVector PlainLerp(const PlainVector& a, const PlainVector& b, float t)
{
    // Clamps the factor to 0 to 1, so 1.5 gives b and -0.5 gives a. A NaN fails both comparisons
    // and passes through into the result.
    float s = t < 0.0f ? 0.0f : (1.0f < t ? 1.0f : t);
    return PlainVector{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

// Inputs and outputs at fixed places, filled once, so that case and
// reference see the same memory layout in every repetition.
template<class V>
struct Buffers
{
    // Each array starts on a 64-byte boundary; allocating such a type with plain new honours that
    // from C++17 on.
    alignas(64) V a[kCount];
    alignas(64) V b[kCount];
    alignas(64) V out[kCount];

    Buffers()
    {
        for (int i = 0; i < kCount; ++i)
        {
            a[i] = V{static_cast<float>(i) * 0.001f + 0.25f, 1.0f - static_cast<float>(i) * 0.0005f, 0.5f};
            b[i] = V{static_cast<float>(i) * 0.002f - 3.0f, static_cast<float>(i) * 0.0007f, 6.0f};
            out[i] = V{0.0f, 0.0f, 0.0f};
        }
    }
};

// Read at run time, so the factor's clamp is not folded away.
float LerpFactor()
{
    static volatile float s_Factor = 0.375f;
    return s_Factor;
}

template<class V>
Buffers<V>& GetBuffers()
{
    // One instance per V, never freed, so the arrays keep their addresses for the whole process.
    static Buffers<V>* buffers = new Buffers<V>();
    return *buffers;
}

void BM_QuaternionTimesVector3(benchmark::State& state)
{
    Buffers<KemraEngine::Vector3>& data = GetBuffers<KemraEngine::Vector3>();
    // The components are 1, 2, 3 and 4 divided by the square root of 30: unit length, with no zero
    // term to simplify away.
    KemraEngine::Quaternion q(0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            data.out[i] = q * data.a[i];
        benchmark::DoNotOptimize(data.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QuaternionTimesVector3);

void BM_PlainQuaternionTimesVector(benchmark::State& state)
{
    Buffers<PlainVector>& data = GetBuffers<PlainVector>();
    PlainQuaternion q{0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f};
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            data.out[i] = PlainRotate(q, data.a[i]);
        benchmark::DoNotOptimize(data.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainQuaternionTimesVector);

void BM_Vector3Lerp(benchmark::State& state)
{
    Buffers<KemraEngine::Vector3>& data = GetBuffers<KemraEngine::Vector3>();
    // Read once ahead of the timed loop, so the volatile load itself is not measured.
    float t = LerpFactor();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            data.out[i] = KemraEngine::Vector3::Lerp(data.a[i], data.b[i], t);
        benchmark::DoNotOptimize(data.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vector3Lerp);

void BM_PlainVectorLerp(benchmark::State& state)
{
    Buffers<PlainVector>& data = GetBuffers<PlainVector>();
    float t = LerpFactor();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            data.out[i] = PlainLerp(data.a[i], data.b[i], t);
        benchmark::DoNotOptimize(data.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVectorLerp);

struct PlainColor
{
    float r, g, b, a;
};
struct PlainRect
{
    float x, y, width, height;
};

PlainColor PlainColorLerp(const PlainColor& a, const PlainColor& b, float t)
{
    float s = t < 0.0f ? 0.0f : (1.0f < t ? 1.0f : t);
    return PlainColor{a.r + (b.r - a.r) * s, a.g + (b.g - a.g) * s, a.b + (b.b - a.b) * s, a.a + (b.a - a.a) * s};
}

bool PlainRectContains(const PlainRect& r, float x, float y)
{
    // Half-open on both axes: with x = -2.5 and width 5, a point at -2.5 is inside and one at 2.5
    // is outside. A zero or negative size contains nothing.
    return x >= r.x && x < r.width + r.x && y >= r.y && y < r.height + r.y;
}

template<class C>
struct ColorBuffers
{
    alignas(64) C a[kCount];
    alignas(64) C b[kCount];
    alignas(64) C out[kCount];

    ColorBuffers()
    {
        for (int i = 0; i < kCount; ++i)
        {
            // Only the factor is clamped in PlainColorLerp, not the channels: green in b climbs to
            // 1.9998 at the last index and is blended as it stands.
            a[i] = C{static_cast<float>(i) * 0.0001f, 0.5f, 1.0f - static_cast<float>(i) * 0.0001f, 1.0f};
            b[i] = C{0.25f, static_cast<float>(i) * 0.0002f, 0.75f, 0.5f};
            out[i] = C{0.0f, 0.0f, 0.0f, 0.0f};
        }
    }
};

template<class C>
ColorBuffers<C>& GetColorBuffers()
{
    static ColorBuffers<C>* buffers = new ColorBuffers<C>();
    return *buffers;
}

// 10,000 points spread over and around one rectangle, half of them inside.
struct Points
{
    alignas(64) float x[kCount];
    alignas(64) float y[kCount];
    alignas(64) bool inside[kCount];

    Points()
    {
        for (int i = 0; i < kCount; ++i)
        {
            // A grid of 100 columns, 0.2 apart, from -5 to 14.8 on both axes. Index 1234 is column
            // 34, row 12, at about (1.8, -2.6), just outside the rectangle tested below; columns
            // and rows 13 to 37 fall inside it.
            x[i] = static_cast<float>(i % 100) * 0.2f - 5.0f;
            y[i] = static_cast<float>(i / 100) * 0.2f - 5.0f;
            inside[i] = false;
        }
    }
};

Points& GetPoints()
{
    static Points* points = new Points();
    return *points;
}

void BM_ColorLerp(benchmark::State& state)
{
    ColorBuffers<KemraEngine::Color>& data = GetColorBuffers<KemraEngine::Color>();
    float t = LerpFactor();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            data.out[i] = KemraEngine::Color::Lerp(data.a[i], data.b[i], t);
        benchmark::DoNotOptimize(data.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ColorLerp);

void BM_PlainColorLerp(benchmark::State& state)
{
    ColorBuffers<PlainColor>& data = GetColorBuffers<PlainColor>();
    float t = LerpFactor();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            data.out[i] = PlainColorLerp(data.a[i], data.b[i], t);
        benchmark::DoNotOptimize(data.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainColorLerp);

void BM_RectContains(benchmark::State& state)
{
    Points& points = GetPoints();
    // The width works out to exactly 5, as 1.875 / 0.375, but passing through the volatile factor
    // keeps it unknown at compile time. The plain case does the same.
    const KemraEngine::Rect rect{-2.5f, -2.5f, 5.0f * LerpFactor() / 0.375f, 5.0f};
    for (auto _ : state)
    {
        // A Vector2 is built for every point here, while the plain test takes two floats, so the
        // temporary has to vanish for the timings to match.
        for (int i = 0; i < kCount; ++i)
            points.inside[i] = rect.Contains(KemraEngine::Vector2(points.x[i], points.y[i]));
        benchmark::DoNotOptimize(points.inside);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RectContains);

void BM_PlainRectContains(benchmark::State& state)
{
    Points& points = GetPoints();
    const PlainRect rect{-2.5f, -2.5f, 5.0f * LerpFactor() / 0.375f, 5.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            points.inside[i] = PlainRectContains(rect, points.x[i], points.y[i]);
        benchmark::DoNotOptimize(points.inside);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainRectContains);
}

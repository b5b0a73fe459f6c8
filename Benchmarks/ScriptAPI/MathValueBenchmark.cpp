#include <benchmark/benchmark.h>

#include <vector>

#include "ScriptAPI/math/MathValueTypes.h"

// The script value types' rotation and interpolation over 10,000 values
// beside the same formulas, in the same order, on plain structs: the script
// members must inline to the bare arithmetic.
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

PlainVector PlainRotate(const PlainQuaternion& q, const PlainVector& v)
{
    float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return PlainVector{((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y) + (xz + wy) * v.z,
        ((xy + wz) * v.x + (1.0f - (xx + zz)) * v.y) + (yz - wx) * v.z,
        ((xz - wy) * v.x + (yz + wx) * v.y) + (1.0f - (xx + yy)) * v.z};
}

PlainVector PlainLerp(const PlainVector& a, const PlainVector& b, float t)
{
    float s = t < 0.0f ? 0.0f : (1.0f < t ? 1.0f : t);
    return PlainVector{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

template<class V>
std::vector<V> Inputs(float offset)
{
    std::vector<V> values(kCount);
    for (int i = 0; i < kCount; ++i)
        values[i] = V{static_cast<float>(i) * 0.001f + offset, 1.0f - static_cast<float>(i) * 0.0005f, offset * 2.0f};
    return values;
}

void BM_QuaternionTimesVector3(benchmark::State& state)
{
    std::vector<KemraEngine::Vector3> in = Inputs<KemraEngine::Vector3>(0.25f), out(kCount);
    KemraEngine::Quaternion q(0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[i] = q * in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QuaternionTimesVector3);

void BM_PlainQuaternionTimesVector(benchmark::State& state)
{
    std::vector<PlainVector> in = Inputs<PlainVector>(0.25f), out(kCount);
    PlainQuaternion q{0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f};
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[i] = PlainRotate(q, in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainQuaternionTimesVector);

void BM_Vector3Lerp(benchmark::State& state)
{
    std::vector<KemraEngine::Vector3> a = Inputs<KemraEngine::Vector3>(0.25f), b = Inputs<KemraEngine::Vector3>(3.0f),
                                      out(kCount);
    float t = 0.375f;
    benchmark::DoNotOptimize(t);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[i] = KemraEngine::Vector3::Lerp(a[i], b[i], t);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vector3Lerp);

void BM_PlainVectorLerp(benchmark::State& state)
{
    std::vector<PlainVector> a = Inputs<PlainVector>(0.25f), b = Inputs<PlainVector>(3.0f), out(kCount);
    float t = 0.375f;
    benchmark::DoNotOptimize(t);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[i] = PlainLerp(a[i], b[i], t);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVectorLerp);
}

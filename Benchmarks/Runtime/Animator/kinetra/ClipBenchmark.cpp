/*
 * Times two animation kernels, each beside a plain reference that does the same arithmetic.
 * SampleClip over 200 streamed cubic curves is set against a binary search per curve in flat
 * arrays; both take their keys from Coefficient and step through the same times. ValueArrayBlend
 * with its end step is set against a scalar loop fed the same positions, quaternions and weights.
 * Inputs are built before the timed loops, and DoNotOptimize with ClobberMemory keeps the results
 * from being optimised away. A change to one case's data or steps has to be made in its reference
 * too, or the two times stop being comparable.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Tests/Runtime/Animator/kinetra/TestClip.h"

namespace
{
using namespace kinetra;
using fixture::TestClip;
using fixture::TestKey;

constexpr uint32_t kCurveCount = 200;
constexpr int kKeyCount = 301;
constexpr float kKeyInterval = 1.0f / 30.0f;
constexpr float kStep = 1.0f / 60.0f;
// 301 keys bound 300 intervals of 1/30 second, hence the minus one: the last key sits at ten
// seconds.
constexpr float kLength = (kKeyCount - 1) * kKeyInterval;

// Maps curve, key and term to one of 17 values from -0.008 to 0.008, so both sampling cases
// rebuild the same cubics without sharing a table. Curve 1, key 2, term 3 gives 7 + 6 + 3 = 16, so
// 0.016 - 0.008 = 0.008.
inline float Coefficient(uint32_t curve, int key, int which)
{
    return 0.001f * (float)((curve * 7 + key * 3 + which) % 17) - 0.008f;
}

// Every curve keyed at 30 per second for ten seconds.
struct StreamSetup
{
    TestClip clip{8u << 20};
    memory::KinetraAllocator allocator{kMemAnimation};
    ClipMemory* memory;
    ClipOutput* output;

    StreamSetup()
    {
        std::vector<uint32_t> words;
        for (int k = 0; k < kKeyCount; ++k)
        {
            std::vector<TestKey> keys;
            for (uint32_t c = 0; c < kCurveCount; ++c)
                keys.push_back({(int32_t)c, Coefficient(c, k, 0), Coefficient(c, k, 1), Coefficient(c, k, 2), Coefficient(c, k, 3)});
            TestClip::AddFrame(words, k * kKeyInterval, keys);
        }
        // The end frame closes the stream: it goes in after the last key frame and before the
        // words are handed to the clip.
        TestClip::AddEndFrame(words);
        clip.SetStream(words, kCurveCount);
        memory = CreateClipMemory(clip.GetClip(), kCurveCount, allocator);
        output = CreateClipOutput(clip.GetClip(), allocator);
    }
    ~StreamSetup()
    {
        // Done in the destructor's body because the allocator member is still alive here; members
        // are destroyed only after it.
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
};

void BM_SampleClip200StreamedCurves(benchmark::State& state)
{
    StreamSetup setup;
    float time = 0.0f;
    for (auto _ : state)
    {
        SampleClip(setup.clip.GetClip(), time, *setup.memory, *setup.output);
        benchmark::DoNotOptimize(setup.output->values);
        benchmark::ClobberMemory();
        // Steps of 1/60 second place two samples in each key interval, and the same memory goes
        // into every call. Past ten seconds time starts again at zero, so long runs include the
        // jump back.
        time += kStep;
        if (time > kLength)
            time = 0.0f;
    }
}
BENCHMARK(BM_SampleClip200StreamedCurves);

// The same cubics from one flat key array per curve, found by a binary
// search for every curve at every sample.
void BM_SampleClip200StreamedCurvesReferenceBinarySearch(benchmark::State& state)
{
    std::vector<float> times(kKeyCount);
    for (int k = 0; k < kKeyCount; ++k)
        times[k] = k * kKeyInterval;
    // Laid out by curve, then key, then term: curve 2, key 5, term 1 lies at (2 * 301 + 5) * 4 + 1
    // = 2429.
    std::vector<float> coefficients(kCurveCount * kKeyCount * 4);
    for (uint32_t c = 0; c < kCurveCount; ++c)
        for (int k = 0; k < kKeyCount; ++k)
            for (int i = 0; i < 4; ++i)
                coefficients[(c * kKeyCount + k) * 4 + i] = Coefficient(c, k, i);
    std::vector<float> out(kCurveCount);
    float time = 0.0f;
    for (auto _ : state)
    {
        for (uint32_t c = 0; c < kCurveCount; ++c)
        {
            // upper_bound finds the first key later than time, so the one before it applies: 0.05
            // lies between key 1 (0.033) and key 2 (0.067) and gives k = 1. Time never drops below
            // the first key's zero, so k is at least 0; past the last key it stays at 300.
            const int k = (int)(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
            const float* key = &coefficients[(c * kKeyCount + k) * 4];
            const float u = time - times[k];
            // Horner form: term 0 is the leading coefficient and term 3 the value at the key, with
            // u in seconds since that key.
            out[c] = ((key[0] * u + key[1]) * u + key[2]) * u + key[3];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        time += kStep;
        if (time > kLength)
            time = 0.0f;
    }
}
BENCHMARK(BM_SampleClip200StreamedCurvesReferenceBinarySearch);

constexpr uint32_t kBlendCount = 100;

// 100 positions and 100 quaternions: an output, two inputs and defaults.
struct BlendSetup
{
    memory::KinetraAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant;
    ValueArray* out;
    ValueArray* a;
    ValueArray* b;
    ValueArray* defaults;
    ValueArrayMask* outMask;
    ValueArrayMask* inMask;
    ValueArrayWeight* weights;

    BlendSetup()
    {
        std::vector<ValueConstant> records;
        for (uint32_t i = 0; i < kBlendCount; ++i)
        {
            // Each type counts its own index from zero, so position i and quaternion i both carry
            // index i.
            records.push_back({i, 0, kPositionType, i});
            records.push_back({i, 0, kQuaternionType, i});
        }
        constant = CopyValueArrayConstant(records.data(), (uint32_t)records.size(), allocator);
        out = AllocateValueArray(constant, allocator);
        a = AllocateValueArray(constant, allocator);
        b = AllocateValueArray(constant, allocator);
        defaults = AllocateValueArray(constant, allocator);
        outMask = CreateValueArrayMask(constant, allocator);
        inMask = CreateValueArrayMask(constant, allocator);
        weights = CreateValueArrayWeight(constant, allocator);
        SetValueArrayMask(*inMask, 1);
        for (uint32_t i = 0; i < kBlendCount; ++i)
        {
            const float k = 0.01f * (float)i;
            a->m_PositionValues.Get()[i] = {k, 1, 2, 0};
            b->m_PositionValues.Get()[i] = {1, k, 0, 0};
            a->m_QuaternionValues.Get()[i] = {0.1f, k, 0, 0.99f};
            // Close to the negative of a's quaternion (w of -0.99 against 0.99), so the blend has
            // to deal with inputs of opposite sign.
            b->m_QuaternionValues.Get()[i] = {-0.1f, 0, -k, -0.99f};
        }
    }
};

void BM_ValueArrayBlend100Positions100Quaternions(benchmark::State& state)
{
    BlendSetup s;
    for (auto _ : state)
    {
        // The mask is cleared in every iteration so that the blends start new sums, as the
        // reference does with its written flags.
        ClearValueArrayMask(*s.outMask);
        ValueArrayBlend(*s.out, *s.weights, *s.outMask, *s.a, *s.inMask, 0.3f);
        ValueArrayBlend(*s.out, *s.weights, *s.outMask, *s.b, *s.inMask, 0.4f);
        // The two weights add up to 0.7; the end step completes the remaining 0.3 from the
        // defaults and so must follow both blends.
        ValueArrayBlendEnd(*s.out, *s.outMask, *s.weights, s.defaults);
        benchmark::DoNotOptimize(s.out->m_QuaternionValues.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ValueArrayBlend100Positions100Quaternions);

struct ScalarVector
{
    float v[4];
};

// The same weighted sums, completion and normalisation one float at a time.
void BM_ValueArrayBlend100Positions100QuaternionsReferenceScalar(benchmark::State& state)
{
    // Slot 0 holds the output, slots 1 and 2 the two inputs. The defaults are identity
    // quaternions.
    std::vector<ScalarVector> positions[3], quaternions[3], defaults(kBlendCount, ScalarVector{{0, 0, 0, 1}});
    for (int n = 0; n < 3; ++n)
    {
        positions[n].resize(kBlendCount);
        quaternions[n].resize(kBlendCount);
    }
    for (uint32_t i = 0; i < kBlendCount; ++i)
    {
        const float k = 0.01f * (float)i;
        positions[1][i] = {{k, 1, 2, 0}};
        positions[2][i] = {{1, k, 0, 0}};
        quaternions[1][i] = {{0.1f, k, 0, 0.99f}};
        quaternions[2][i] = {{-0.1f, 0, -k, -0.99f}};
    }
    std::vector<float> positionWeights(kBlendCount), quaternionWeights(kBlendCount);
    // Bytes 0 to 99 are the flags of the positions, 100 to 199 those of the quaternions.
    std::vector<uint8_t> written(2 * kBlendCount);
    const float w[3] = {0.0f, 0.3f, 0.4f};
    for (auto _ : state)
    {
        std::fill(written.begin(), written.end(), 0);
        for (int n = 1; n < 3; ++n)
            for (uint32_t i = 0; i < kBlendCount; ++i)
            {
                float* p = positions[0][i].v;
                float* q = quaternions[0][i].v;
                // The first input to reach a value zeroes its sum and weight, so only the flags
                // need clearing between iterations.
                if (!written[i])
                {
                    written[i] = 1;
                    positionWeights[i] = 0.0f;
                    std::fill(p, p + 4, 0.0f);
                }
                if (!written[kBlendCount + i])
                {
                    written[kBlendCount + i] = 1;
                    quaternionWeights[i] = 0.0f;
                    std::fill(q, q + 4, 0.0f);
                }
                positionWeights[i] += w[n];
                quaternionWeights[i] += w[n];
                const float* in = quaternions[n][i].v;
                const float dot = q[0] * in[0] + q[1] * in[1] + q[2] * in[2] + q[3] * in[3];
                // q and -q are the same rotation, so an input with a negative dot is subtracted.
                // At i = 0 the first input leaves (0.03, 0, 0, 0.297); the second has a negative
                // dot and makes it (0.07, 0, 0, 0.693).
                const float sign = std::signbit(dot) ? -w[n] : w[n];
                for (int c = 0; c < 4; ++c)
                {
                    p[c] += w[n] * positions[n][i].v[c];
                    q[c] += sign * in[c];
                }
            }
        for (uint32_t i = 0; i < kBlendCount; ++i)
        {
            float* p = positions[0][i].v;
            float* q = quaternions[0][i].v;
            // The weight the inputs left over, 1 - 0.7 = 0.3, goes to the default. At i = 0 this
            // lifts w from 0.693 to 0.993, and normalising gives about (0.070, 0, 0, 0.998).
            const float rest = 1.0f - positionWeights[i];
            const float* d = defaults[i].v;
            const float dot = q[0] * d[0] + q[1] * d[1] + q[2] * d[2] + q[3] * d[3];
            const float sign = std::signbit(dot) ? -rest : rest;
            float length = 0.0f;
            for (int c = 0; c < 4; ++c)
            {
                // The position defaults are zero, so the sum does not change; the term keeps the
                // completion step in the loop.
                p[c] += rest * 0.0f;
                q[c] += sign * d[c];
                length += q[c] * q[c];
            }
            const float scale = 1.0f / std::sqrt(length);
            for (int c = 0; c < 4; ++c)
                q[c] *= scale;
        }
        benchmark::DoNotOptimize(quaternions[0].data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ValueArrayBlend100Positions100QuaternionsReferenceScalar);
}

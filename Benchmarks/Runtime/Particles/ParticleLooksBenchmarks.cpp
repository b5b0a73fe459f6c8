// Colour over lifetime between two gradients on 100,000 particles against a
// naive loop doing the same integer arithmetic with a linear key search per
// particle, and the legacy renderer's quads for 10,000 rotated billboards
// against a naive loop writing the same 36-byte vertices into a std::vector.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/Rand.h"

namespace
{
const size_t kColored = 100000;
const int kLegacy = 10000;

// All eight slots are filled although only five colour keys and four alpha keys count. Colour
// times run 0, 16383, 32767, 49151, 65535 and alpha times 0, 21845, 43690, 65535. The cap comes
// before the narrowing to 16 bits: for k = 5 the colour time would be 81918, which would wrap to
// 16382 and break the ascending order.
Gradient MakeGradient(Rand& rand)
{
    Gradient g;
    g.m_NumColorKeys = 5;
    g.m_NumAlphaKeys = 4;
    for (int k = 0; k < 8; ++k)
    {
        g.m_Keys[k] = ColorRGBA32::FromUInt32(rand.Get());
        g.m_ColorTimes[k] = uint16_t(k * 65535 / 4 > 65535 ? 65535 : k * 65535 / 4);
        g.m_AlphaTimes[k] = uint16_t(k * 65535 / 3 > 65535 ? 65535 : k * 65535 / 3);
    }
    return g;
}

// Input shared by both colour benchmarks. The generator starts from a fixed seed and is drawn from
// in a fixed order (age and seed for each particle, then the maximum gradient, then the minimum),
// so reordering these lines changes the data being measured.
struct ColorRig
{
    ColorRig()
    {
        particles.Resize(kColored);
        Rand rand(3);
        for (size_t i = 0; i < kColored; ++i)
        {
            particles.agePercent[i] = rand.Random01() * 100.0f;
            particles.randomSeed[i] = rand.Get();
            particles.color[i] = ColorRGBA32(200, 150, 100, 255);
        }
        module.m_Gradient.maxGradient = MakeGradient(rand);
        module.m_Gradient.minGradient = MakeGradient(rand);
        module.m_Gradient.minMaxState = kMMGTwoGradients;
        colors.resize(kColored);
    }
    ParticleArrays particles;
    ColorModule module;
    std::vector<ColorRGBA32> colors;
};

// Built on the first call, before the timed loop of whichever benchmark runs first, and then kept
// for the rest of the process.
ColorRig& GetColorRig()
{
    static ColorRig rig;
    return rig;
}

void BM_ColorOverLifetimeTwoGradients(benchmark::State& state)
{
    ColorRig& rig = GetColorRig();
    for (auto _ : state)
    {
        // Each pass starts again from the particles' own colours, so the result of one pass never
        // feeds the next. This copy is part of the measured time.
        for (size_t i = 0; i < kColored; ++i)
            rig.colors[i] = rig.particles.color[i];
        rig.module.Update(rig.particles, rig.colors.data(), 0, kColored);
        benchmark::DoNotOptimize(rig.colors.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColored));
}
BENCHMARK(BM_ColorOverLifetimeTwoGradients);

// Blends from a to b by f/256, where f = 256 gives exactly b. With a = 200, b = 100 and f = 128
// the product is -12800, shifted to -50, so the result is 150. At f = 255 it stops just short: 0
// to 255 gives 254.
uint8_t NaiveChannel(uint8_t a, uint8_t b, int f)
{
    return uint8_t(a + (((int)b - (int)a) * f >> 8));
}

// Each kind of key searched from the first key for the span that holds k.
ColorRGBA32 NaiveEvaluate(const Gradient& g, uint32_t k)
{
    ColorRGBA32 out(255, 255, 255, 255);
    // Clamps k to the first and last key time, then returns the index of the span's lower key and
    // sets f to the position in it, 0 to 256. For k = 20000 on the colour times the span is 1
    // (16383 to 32767), and f = (3617 << 16) / 16384 >> 8 = 56. A time equal to the upper key
    // stays in the lower span with f = 256, which still gives that key's exact value.
    auto span = [&](const uint16_t* times, int count, uint32_t& at, int& f) {
        at = std::min<uint32_t>(std::max<uint32_t>(k, times[0]), times[count - 1]);
        int i = 0;
        // Stopping at count - 2 keeps i + 1 a valid key for two or more keys.
        while (i < count - 2 && at > times[i + 1])
            ++i;
        // The difference is at most 65535, so the shift by 16 still fits 32 unsigned bits. The
        // lower bound of 1 avoids a division by zero when two keys share a time.
        f = int((((at - times[i]) << 16) / std::max(1u, uint32_t(times[i + 1] - times[i]))) >> 8);
        return i;
    };
    uint32_t at;
    int f;
    const int c = span(g.m_ColorTimes, g.m_NumColorKeys, at, f);
    out.r = NaiveChannel(g.m_Keys[c].r, g.m_Keys[c + 1].r, f);
    out.g = NaiveChannel(g.m_Keys[c].g, g.m_Keys[c + 1].g, f);
    out.b = NaiveChannel(g.m_Keys[c].b, g.m_Keys[c + 1].b, f);
    // Alpha has its own times and span, but its values sit in the fourth channel of the same key
    // array.
    const int a = span(g.m_AlphaTimes, g.m_NumAlphaKeys, at, f);
    out.a = NaiveChannel(g.m_Keys[a].a, g.m_Keys[a + 1].a, f);
    return out;
}

void BM_ColorOverLifetimeNaiveReference(benchmark::State& state)
{
    ColorRig& rig = GetColorRig();
    const MinMaxGradient& gradient = rig.module.m_Gradient;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kColored; ++i)
        {
            const uint32_t k = GradientTimeFromNormalized(rig.particles.agePercent[i] * 0.01f);
            // Drawn once per particle, so all four channels blend between the two gradients by the
            // same amount; r = 0 gives the minimum gradient.
            const int r = RandomByteFromSeed(rig.particles.randomSeed[i] + ColorModule::kRandomSalt);
            const ColorRGBA32 lo = NaiveEvaluate(gradient.minGradient, k);
            const ColorRGBA32 hi = NaiveEvaluate(gradient.maxGradient, k);
            const ColorRGBA32 g(NaiveChannel(lo.r, hi.r, r), NaiveChannel(lo.g, hi.g, r), NaiveChannel(lo.b, hi.b, r),
                NaiveChannel(lo.a, hi.a, r));
            const ColorRGBA32 c = rig.particles.color[i];
            // Adding 1 to the gradient channel makes 255 neutral: 200 * 256 >> 8 is 200, while a
            // channel of 0 gives 200 * 1 >> 8 = 0.
            rig.colors[i] = ColorRGBA32(uint8_t((c.r * (g.r + 1)) >> 8), uint8_t((c.g * (g.g + 1)) >> 8),
                uint8_t((c.b * (g.b + 1)) >> 8), uint8_t((c.a * (g.a + 1)) >> 8));
        }
        benchmark::DoNotOptimize(rig.colors.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColored));
}
BENCHMARK(BM_ColorOverLifetimeNaiveReference);

// Input shared by both billboard benchmarks. The view matrix is the identity, so the positions are
// already in view space, 5 to 15 units down the negative z axis. The size limit of 100 is far
// above the particle size of 0.5 and so never shrinks a quad.
struct LegacyRig
{
    LegacyRig()
    {
        Rand rand(11);
        particles.resize(kLegacy);
        for (LegacyParticle& p : particles)
        {
            p = LegacyParticle{};
            p.position = Vector3f(rand.Random01() * 10.0f - 5.0f, rand.Random01() * 10.0f - 5.0f, -5.0f - rand.Random01() * 10.0f);
            p.size = 0.5f;
            p.rotation = rand.Random01() * 6.2831853f;
            p.energy = p.startEnergy = 1.0f;
            p.color = ColorRGBA32(255, 128, 64, 255);
        }
        context.particleToView.SetIdentity();
        context.sizeLimit = 100.0f;
        // WriteQuads gets only a raw pointer, so the room for four vertices per particle has to
        // exist beforehand.
        vertices.resize(4 * size_t(kLegacy));
    }
    std::vector<LegacyParticle> particles;
    LegacyQuadContext context;
    std::vector<LegacyParticleVertex> vertices;
};

LegacyRig& GetLegacyRig()
{
    static LegacyRig rig;
    return rig;
}

void BM_LegacyWriteQuads(benchmark::State& state)
{
    LegacyRig& rig = GetLegacyRig();
    for (auto _ : state)
    {
        ParticleRenderer::WriteQuads(rig.context, rig.particles.data(), kLegacy, rig.vertices.data());
        benchmark::DoNotOptimize(rig.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLegacy));
}
BENCHMARK(BM_LegacyWriteQuads);

void BM_LegacyWriteQuadsNaiveReference(benchmark::State& state)
{
    LegacyRig& rig = GetLegacyRig();
    // Kept outside the loop because clear() leaves the capacity in place: only the first pass pays
    // for growing the vector.
    std::vector<LegacyParticleVertex> out;
    for (auto _ : state)
    {
        out.clear();
        for (const LegacyParticle& p : rig.particles)
        {
            // Only the centre goes through the matrix. The corners are added afterwards in view
            // space, which keeps each quad facing the viewer and makes the constant normal
            // correct.
            const Vector3f c = rig.context.particleToView.MultiplyPoint3(p.position);
            const float h = 0.5f * std::min(p.size, rig.context.sizeLimit);
            const float s = std::sin(p.rotation);
            const float k = std::cos(p.rotation);
            // The corners (-1, 1), (1, 1), (1, -1), (-1, -1) turned clockwise by the rotation. At
            // a quarter turn s = 1 and k = 0, so the first corner moves from (-1, 1) to (1, 1).
            // The texture coordinates below follow the same corner order, so the two tables must
            // change together.
            const float corner[4][2] = {{-k + s, k + s}, {k + s, k - s}, {k - s, -k - s}, {-k - s, s - k}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int q = 0; q < 4; ++q)
            {
                LegacyParticleVertex v;
                v.position = c + Vector3f(h * corner[q][0], h * corner[q][1], 0.0f);
                v.normal = Vector3f(0.0f, 0.0f, 1.0f);
                v.color = p.color;
                v.u = uv[q][0];
                v.v = uv[q][1];
                out.push_back(v);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLegacy));
}
BENCHMARK(BM_LegacyWriteQuadsNaiveReference);
}

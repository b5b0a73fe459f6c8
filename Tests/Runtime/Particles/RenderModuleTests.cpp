// The draw-time modules: colour and size over lifetime and by speed, and the
// texture sheet, on small particle arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/SizeModule.h"
#include "Runtime/Particles/UVModule.h"
#include "Tests/Runtime/Particles/ParticleCurveSupport.h"

using namespace particletests;

namespace
{
// Seeds equal the particle index, so a test that needs seed 1234 fills 1235 particles and looks at
// the last one. Ages are percentages from 0 to 100.
void Fill(ParticleArrays& ps, size_t n, float agePercent = 0.0f)
{
    ps.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        ps.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.size[i] = 1.0f;
        ps.color[i] = ColorRGBA32(255, 255, 255, 255);
        ps.randomSeed[i] = uint32_t(i);
        ps.agePercent[i] = agePercent;
        ps.invStartLifetime[i] = 1.0f;
    }
}

// Two colour keys (red at 0, blue at 65535), alpha opaque.
Gradient RedToBlue()
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    g.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    g.m_ColorTimes[0] = 0;
    g.m_ColorTimes[1] = 65535;
    g.m_AlphaTimes[0] = 0;
    g.m_AlphaTimes[1] = 65535;
    g.m_NumColorKeys = 2;
    g.m_NumAlphaKeys = 2;
    return g;
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Passes the address of one local as the colour of particle i. Update must therefore index the
// colours from the start of the range, not by i, or particle 1234 would write far outside c.
ColorRGBA32 ColorAfter(const ColorModule& module, const ParticleArrays& ps, size_t i, ColorRGBA32 start)
{
    ColorRGBA32 c = start;
    module.Update(ps, &c, i, i + 1);
    return c;
}
}

// The expected bytes fit (a × (b + 1)) >> 8: 200 by 128 is 25800 >> 8 = 100, and 200 by 255 is
// 51200 >> 8 = 200. Without the added one, white would darken its partner: 51000 >> 8 = 199.
TEST(ColorModuleTests, MultiplicationKeepsWhiteAndHalvesByGrey)
{
    const ColorRGBA32 start(200, 100, 50, 255);
    EXPECT_TRUE(SameColor(MultiplyColorBytes(start, ColorRGBA32(255, 255, 255, 255)), start));
    EXPECT_TRUE(SameColor(MultiplyColorBytes(start, ColorRGBA32(128, 128, 128, 128)), ColorRGBA32(100, 50, 25, 128)));
    EXPECT_TRUE(SameColor(MultiplyColorBytes(start, ColorRGBA32(0, 0, 0, 0)), ColorRGBA32(0, 0, 0, 0)));
}

// Red and blue run from a to b while green and alpha run back from b to a. Neighbouring lanes thus
// move in opposite directions, so a borrow or carry leaking from one byte into the next would
// show.
TEST(ColorModuleTests, PackedInterpolationFloorsEveryChannel)
{
    // c0 + floor((c1 - c0) f / 256) for every pair of bytes, in all four lanes.
    for (int f : {0, 1, 127, 128, 255, 256})
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
            {
                // The floor matters when b is below a. From 255 to 0 with f = 1 the step of -255 /
                // 256 floors to -1 and gives 254; integer division would cut it to 0.
                const int want = a + (int)std::floor(double(b - a) * f / 256.0);
                const ColorRGBA32 c = LerpColorBytes(ColorRGBA32(uint8_t(a), uint8_t(b), uint8_t(a), uint8_t(b)),
                    ColorRGBA32(uint8_t(b), uint8_t(a), uint8_t(b), uint8_t(a)), f);
                const int back = b + (int)std::floor(double(a - b) * f / 256.0);
                ASSERT_EQ(c.r, want) << a << " " << b << " " << f;
                ASSERT_EQ(c.g, back);
                ASSERT_EQ(c.b, want);
                ASSERT_EQ(c.a, back);
            }
}

// The two salts give one seed unrelated bytes in the two modules. The rows pin generator and salts
// together, as changing either recolours particles whose seeds stay the same.
TEST(ColorModuleTests, RandomBytesOfTheTwoSalts)
{
    const struct
    {
        uint32_t seed;
        int lifetime, speed;
    } rows[] = {{0, 118, 32}, {1, 137, 74}, {1234, 34, 203}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(RandomByteFromSeed(row.seed + ColorModule::kRandomSalt), row.lifetime) << row.seed;
        EXPECT_EQ(RandomByteFromSeed(row.seed + ColorBySpeedModule::kRandomSalt), row.speed) << row.seed;
    }
}

// Age 100 reaches the last key time, 65535, and ages outside 0 to 100 take the nearer end.
// Starting from white leaves the gradient's own colour after the multiplication.
TEST(ColorModuleTests, AgeMapsToGradientTime)
{
    ColorModule module;
    module.m_Gradient.maxGradient = RedToBlue();
    module.m_Gradient.minMaxState = kMMGGradient;
    ParticleArrays ps;
    Fill(ps, 1);
    const ColorRGBA32 white(255, 255, 255, 255);
    const struct
    {
        float age;
        ColorRGBA32 expected;
    } rows[] = {
        {0.0f, ColorRGBA32(255, 0, 0, 255)},
        {-10.0f, ColorRGBA32(255, 0, 0, 255)},
        {150.0f, ColorRGBA32(0, 0, 255, 255)},
        {100.0f, ColorRGBA32(0, 0, 255, 255)},
    };
    for (const auto& row : rows)
    {
        ps.agePercent[0] = row.age;
        const ColorRGBA32 c = ColorAfter(module, ps, 0, white);
        EXPECT_TRUE(SameColor(c, row.expected)) << row.age << ": " << int(c.r) << " " << int(c.b);
    }
    // Half-way: k 32768 between the keys, each channel half-way.
    ps.agePercent[0] = 50.0f;
    const ColorRGBA32 mid = ColorAfter(module, ps, 0, white);
    EXPECT_NEAR(mid.r, 127, 1);
    EXPECT_NEAR(mid.b, 127, 1);
}

// The blend weight is a byte over 256, at most 255 / 256, so the maximum stays just out of reach:
// 255 × 255 / 256 = 254.004 floors to 254.
TEST(ColorModuleTests, TwoColoursNeverReachTheMaximum)
{
    ColorModule module;
    module.m_Gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    module.m_Gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    module.m_Gradient.minMaxState = kMMGTwoColors;
    EXPECT_TRUE(SameColor(LerpColorBytes(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), 255),
        ColorRGBA32(254, 254, 254, 254)));
    ParticleArrays ps;
    Fill(ps, 1235);
    // Seed 1234's random byte is 34: 255 × 34 / 256 floors to 33.
    const ColorRGBA32 c = ColorAfter(module, ps, 1234, ColorRGBA32(255, 255, 255, 255));
    EXPECT_TRUE(SameColor(c, ColorRGBA32(33, 33, 33, 33))) << int(c.r);
}

// With one colour key its red is ignored and the colour part is white, while alpha still runs
// between its own two keys, from 0 at birth to 255 at age 100.
TEST(ColorModuleTests, OneColourKeyGivesWhiteWithTheAlphaKeys)
{
    ColorModule module;
    Gradient g = RedToBlue();
    g.m_NumColorKeys = 1;
    g.m_Keys[0].a = 0;
    g.m_Keys[1].a = 255;
    module.m_Gradient.maxGradient = g;
    module.m_Gradient.minMaxState = kMMGGradient;
    ParticleArrays ps;
    Fill(ps, 1, 100.0f);
    const ColorRGBA32 c = ColorAfter(module, ps, 0, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 255);
    ps.agePercent[0] = 0.0f;
    EXPECT_EQ(ColorAfter(module, ps, 0, ColorRGBA32(255, 255, 255, 255)).a, 0);
}

TEST(ColorModuleTests, OptimizedBufferMatchesDirectEvaluation)
{
    // Random gradients of two to eight keys: the merged buffer and the
    // gradient's own evaluation agree within one step of rounding.
    Rand rand(77);
    for (int g = 0; g < 50; ++g)
    {
        Gradient gradient;
        gradient.m_NumColorKeys = uint8_t(2 + rand.Get() % 7);
        gradient.m_NumAlphaKeys = uint8_t(2 + rand.Get() % 7);
        for (int k = 0; k < 8; ++k)
        {
            gradient.m_Keys[k] = ColorRGBA32::FromUInt32(rand.Get());
            gradient.m_ColorTimes[k] = uint16_t(k * 65535 / 7);
            gradient.m_AlphaTimes[k] = uint16_t(k * 65535 / 7);
        }
        // Moves the last used key to the end of the range: three keys sit at 0, 9362 and 65535, so
        // the keys enclose every sampled time.
        gradient.m_ColorTimes[gradient.m_NumColorKeys - 1] = 65535;
        gradient.m_AlphaTimes[gradient.m_NumAlphaKeys - 1] = 65535;
        OptimizedGradient buffer;
        OptimizedGradient::Build(gradient, buffer);
        // Every key time and its neighbours too, where the span changes.
        std::vector<uint32_t> times;
        for (uint32_t k = 0; k <= 65535; k += 997)
            times.push_back(k);
        // For a key at 0 the subtraction wraps to a huge unsigned value, and for one at 65535 the
        // addition gives 65536; the bound check drops both before the cast to 16 bits.
        for (uint32_t i = 0; i < buffer.count; ++i)
            for (uint32_t k : {buffer.times[i] - 1, buffer.times[i], buffer.times[i] + 1})
                if (k <= 65535)
                    times.push_back(k);
        for (uint32_t k : times)
        {
            const ColorRGBA32 a = EvaluateOptimizedGradient(buffer, k);
            const ColorRGBA32 b = gradient.Evaluate(uint16_t(k));
            EXPECT_NEAR(a.r, b.r, 2) << k;
            EXPECT_NEAR(a.g, b.g, 2) << k;
            EXPECT_NEAR(a.b, b.b, 2) << k;
            EXPECT_NEAR(a.a, b.a, 2) << k;
        }
    }
}

// Speed is the length of velocity plus animated velocity. Over the range 2 to 4, speed 1 clamps to
// the start, 1.5 + 1.5 = 3 lands at (3 - 2) / (4 - 2) = 0.5, and 5 clamps to the end.
TEST(ColorModuleTests, BySpeedMapsTheRangeAndClamps)
{
    ColorBySpeedModule module;
    module.m_Gradient.maxGradient = RedToBlue();
    module.m_Gradient.minMaxState = kMMGGradient;
    module.m_Range = Vector2f(2.0f, 4.0f);
    ParticleArrays ps;
    Fill(ps, 3);
    ps.velocity[0] = Vector3f(1.0f, 0.0f, 0.0f);
    ps.velocity[1] = Vector3f(0.0f, 1.5f, 0.0f);
    ps.animatedVelocity[1] = Vector3f(0.0f, 1.5f, 0.0f);
    ps.velocity[2] = Vector3f(0.0f, 0.0f, 5.0f);
    ColorRGBA32 c[3] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    module.Update(ps, c, 0, 3);
    EXPECT_TRUE(SameColor(c[0], ColorRGBA32(255, 0, 0, 255)));
    // k 32768: the fraction (16777216 / 65535 + 1) × 32768 >> 16 is 128.
    EXPECT_TRUE(SameColor(c[1], MultiplyColorBytes(ColorRGBA32(255, 255, 255, 255),
        LerpColorBytes(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), 128))));
    EXPECT_TRUE(SameColor(c[2], ColorRGBA32(0, 0, 255, 255)));

    // With the ends reversed, y is kept and x is pulled to 0.001 below it, 3 - 0.001 = 2.999, so
    // the range keeps a positive width.
    module.m_Range = Vector2f(5.0f, 3.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.m_Range.x, 2.999f);
    EXPECT_EQ(module.m_Range.y, 3.0f);
}

// Negative and NaN sizes both become zero. A test such as s > 0 ? s : 0 does this, since comparing
// with NaN is false; s < 0 ? 0 : s would let NaN through.
TEST(SizeModuleTests, ConstantsScaleAndNegativesVanish)
{
    ParticleArrays ps;
    Fill(ps, 4);
    const struct
    {
        float value, expected;
    } rows[] = {{2.0f, 2.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const auto& row : rows)
    {
        SizeModule module;
        module.m_Curve.SetConstant(row.value);
        float sizes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        module.Update(ps, sizes, 0, 4);
        for (float s : sizes)
            EXPECT_EQ(s, row.expected) << row.value;
    }
}

TEST(SizeModuleTests, LinearCurveAtAQuarterOfTheLife)
{
    SizeModule module;
    module.m_Curve.SetMaxCurve(Ramp());
    module.m_Curve.SetState(kMMCCurve);
    ParticleArrays ps;
    Fill(ps, 1, 25.0f);
    // The module multiplies the size it is given: the ramp is 0.25 at a quarter of the life, and 2
    // × 0.25 = 0.5.
    float size = 2.0f;
    module.Update(ps, &size, 0, 1);
    EXPECT_NEAR(size, 0.5f, 1e-5f);
}

// The curve gives 0.5 at the slow end and 3 at the fast end. Speed 20 is past the range's 10 and
// clamps to the fast end.
TEST(SizeModuleTests, BySpeedUsesTheRangeEndsAndBothMultiply)
{
    SizeBySpeedModule bySpeed;
    bySpeed.m_Curve.SetMaxCurve(MakeCurve({Keyframe(0.0f, 0.5f, 0.0f, 0.0f), Keyframe(1.0f, 3.0f, 0.0f, 0.0f)}));
    bySpeed.m_Curve.SetState(kMMCCurve);
    bySpeed.m_Range = Vector2f(0.0f, 10.0f);
    ParticleArrays ps;
    Fill(ps, 2, 25.0f);
    ps.velocity[1] = Vector3f(20.0f, 0.0f, 0.0f);
    float sizes[2] = {1.0f, 1.0f};
    bySpeed.Update(ps, sizes, 0, 2);
    EXPECT_NEAR(sizes[0], 0.5f, 1e-5f);
    EXPECT_NEAR(sizes[1], 3.0f, 1e-5f);

    SizeModule overLife;
    overLife.m_Curve.SetMaxCurve(Ramp());
    overLife.m_Curve.SetState(kMMCCurve);
    float both = 2.0f;
    // The single float stands for particle 1, the first of the range, and the factors of the two
    // modules chain on it: 2 × 0.25 × 3 = 1.5.
    overLife.Update(ps, &both, 1, 2);
    bySpeed.Update(ps, &both, 1, 2);
    EXPECT_NEAR(both, 2.0f * 0.25f * 3.0f, 1e-5f);

    bySpeed.m_Range = Vector2f(1.0f, 1.0f);
    bySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(bySpeed.m_Range.x, 0.999f);
    EXPECT_EQ(bySpeed.m_Range.y, 1.0f);
}

TEST(SizeModuleTests, RandomOfTheLifetimeSalt)
{
    EXPECT_FLOAT_EQ(RandomFromSeed(1234u + SizeModule::kRandomSalt), 0.25622955f);
}

TEST(SizeModuleTests, TheFourLoopsAgreeOnRandomParticles)
{
    // The same two curves through the optimized forms and through the
    // curves themselves (a curve too long for the optimized form).
    ParticleArrays ps;
    Fill(ps, 1000);
    Rand rand(5);
    for (size_t i = 0; i < 1000; ++i)
    {
        ps.agePercent[i] = rand.Random01() * 100.0f;
        ps.randomSeed[i] = rand.Get();
    }
    SizeModule optimized;
    // The maximum curve rises from 0 to 1 and the minimum falls from 1 to 0, so a size depends on
    // age and random draw alike: at t = 0.25 it lies between 0.25 and 0.75.
    optimized.m_Curve.SetMaxCurve(Ramp());
    optimized.m_Curve.SetMinCurve(MakeCurve({Keyframe(0.0f, 1.0f, -1.0f, -1.0f), Keyframe(1.0f, 0.0f, -1.0f, -1.0f)}));
    optimized.m_Curve.SetState(kMMCTwoCurves);
    // Without an optimized form the comparison below would exercise a different loop, so the test
    // stops here.
    ASSERT_TRUE(optimized.m_Curve.IsOptimized());
    std::vector<float> a(1000, 1.0f), b(1000, 1.0f);
    optimized.Update(ps, a.data(), 0, 1000);
    for (size_t i = 0; i < 1000; ++i)
    {
        const float t = ps.agePercent[i] * 0.01f;
        const float r = RandomFromSeed(ps.randomSeed[i] + SizeModule::kRandomSalt);
        b[i] = optimized.m_Curve.Evaluate(t, r);
        EXPECT_NEAR(a[i], b[i] > 0.0f ? b[i] : 0.0f, 1e-5f) << i;
    }
}

// A frame is a position over the whole sheet from 0 to 1, not a tile number, so 0.5 comes out
// unchanged at every tested age.
TEST(UVModuleTests, DisabledSheetAndConstantFrames)
{
    UVModule module;
    module.m_TilesX = 4;
    module.m_TilesY = 4;
    module.m_FrameOverTime.SetConstant(0.5f);
    ParticleArrays ps;
    Fill(ps, 3);
    for (float age : {0.0f, 40.0f, 99.0f})
    {
        for (size_t i = 0; i < 3; ++i)
            ps.agePercent[i] = age;
        float frames[3] = {-1.0f, -1.0f, -1.0f};
        module.Update(ps, frames, 0, 3);
        for (float f : frames)
            EXPECT_EQ(f, 0.5f);
    }
}

// Age is multiplied by the cycles and the whole part dropped: 0.5 × 2 = 1 wraps to 0, and 0.75 × 2
// = 1.5 to 0.5. A product just under 1 would give almost 1 at mid-life.
TEST(UVModuleTests, TwoCyclesWrapAtMidLife)
{
    UVModule module;
    module.m_TilesX = 2;
    module.m_TilesY = 2;
    module.m_Cycles = 2.0f;
    module.m_FrameOverTime.SetMaxCurve(Ramp());
    module.m_FrameOverTime.SetState(kMMCCurve);
    ParticleArrays ps;
    Fill(ps, 3);
    ps.agePercent[0] = 25.0f;
    ps.agePercent[1] = 50.0f;
    ps.agePercent[2] = 75.0f;
    float frames[3];
    module.Update(ps, frames, 0, 3);
    EXPECT_NEAR(frames[0], 0.5f, 1e-5f);
    EXPECT_NEAR(frames[1], 0.0f, 1e-5f);
    EXPECT_NEAR(frames[2], 0.5f, 1e-5f);
}

// Row 2 of 4 covers 0.5 up to, but not including, 0.75. At age 100 the ramp reaches 1, and 0.5 + 1
// × 0.25 would already be the first frame of row 3, so the module has to stay below it.
TEST(UVModuleTests, SingleRowStaysInItsRow)
{
    UVModule module;
    module.m_TilesX = 3;
    module.m_TilesY = 4;
    module.m_AnimationType = kUVSingleRow;
    module.m_RandomRow = false;
    module.m_RowIndex = 2;
    module.m_FrameOverTime.SetMaxCurve(Ramp());
    module.m_FrameOverTime.SetState(kMMCCurve);
    ParticleArrays ps;
    Fill(ps, 101);
    for (size_t i = 0; i <= 100; ++i)
        ps.agePercent[i] = float(i);
    std::vector<float> frames(101);
    module.Update(ps, frames.data(), 0, 101);
    for (float f : frames)
    {
        EXPECT_GE(f, 0.5f);
        EXPECT_LT(f, 0.75f);
    }
}

// Each row is a quarter of the sheet, so row 3 starts at 0.75. The row follows from the seed, and
// since m_RandomRow isn't set here, the test also relies on random rows being the default.
TEST(UVModuleTests, RandomRowsOfFour)
{
    UVModule module;
    module.m_TilesY = 4;
    module.m_AnimationType = kUVSingleRow;
    module.m_FrameOverTime.SetConstant(0.0f);
    ParticleArrays ps;
    Fill(ps, 1235);
    const struct
    {
        size_t seed;
        float row;
    } rows[] = {{0, 0.0f}, {1, 3.0f}, {1234, 1.0f}};
    for (const auto& row : rows)
    {
        float frame = -1.0f;
        module.Update(ps, &frame, row.seed, row.seed + 1);
        EXPECT_EQ(frame, 0.25f * row.row) << row.seed;
    }
}

// Tiles are at least 1, cycles drop to a whole number, the row index is held to the last of the
// four rows, and a constant frame is held to 1.
TEST(UVModuleTests, StoredValuesAreMadeConsistent)
{
    UVModule module;
    module.m_TilesX = 0;
    module.m_TilesY = 4;
    module.m_Cycles = 2.7f;
    module.m_RowIndex = 9;
    module.m_FrameOverTime.SetConstant(1.5f);
    module.CheckConsistency();
    EXPECT_EQ(module.m_TilesX, 1);
    EXPECT_EQ(module.m_Cycles, 2.0f);
    EXPECT_EQ(module.m_RowIndex, 3);
    EXPECT_EQ(module.m_FrameOverTime.GetScalar(), 1.0f);
}

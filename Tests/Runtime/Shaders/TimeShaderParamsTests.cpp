/*
 * Checks the built-in shader vectors that UpdateTimeShaderParams derives from a time, the frame
 * steps and the active colour space. A fake clock and a colour space hook supply the input, and
 * the results are read back by index from the recording device. Comparisons are mostly on the
 * bits, so a change in the order or kind of a float operation shows up even when the value looks
 * the same.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Shaders/TimeShaderParams.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// The hook is a plain function pointer with no context argument, so its answer has to come from a
// static.
int s_ColorSpace = 0;
int AnswerColorSpace()
{
    return s_ColorSpace;
}

// Comparing bits is stricter than comparing floats: 0.0f and -0.0f are equal as values but differ
// here.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float FromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Distance in units of the last place between two finite floats of one sign.
int64_t Ulps(float a, float b)
{
    // Neighbouring floats of one sign have neighbouring bit patterns, so 0x3F800000 and 0x3F800001
    // are 1 apart. Widening to 64 bits before subtracting keeps the difference from overflowing.
    return std::llabs(int64_t(int32_t(Bits(a))) - int64_t(int32_t(Bits(b))));
}

class TimeShaderParamsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        SetActiveColorSpaceHook(&AnswerColorSpace);
        s_ColorSpace = 0;
        // Both steps lie inside the permitted range, so tests that are not about clamping are not
        // affected by it.
        m_Clock.deltaTime = 0.02f;
        m_Clock.smoothDeltaTime = 0.02f;
    }
    void TearDown() override
    {
        SetActiveColorSpaceHook(nullptr);
        SetGfxDevice(m_Previous);
    }
    const Vector4f& Vector(int index) { return m_Device.GetBuiltinParamValues().GetVectorParam(index); }
    void ExpectBits(const Vector4f& expected, int index, const char* what)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bits(expected[i]), Bits(Vector(index)[i])) << what << " [" << i << "]";
    }

    FakeTimeSource m_Clock;
    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(TimeShaderParamsTest, EightSecondsHaveTheirSinglePrecisionAnswers)
{
    UpdateTimeShaderParams(8.0f);
    // The components are t times 0.05, 1, 2 and 3.
    ExpectBits(Vector4f(0.4f, 8.0f, 16.0f, 24.0f), 70, "_Time");
    // Sines and cosines of 1, 2, 4 and 8, that is t/8, t/4, t/2 and t. Math libraries may differ
    // in the last place, hence the tolerance of one unit.
    const float sines[4] = {0.841470957f, 0.909297407f, -0.756802499f, 0.989358246f};
    const float cosines[4] = {0.540302277f, -0.416146845f, -0.653643608f, -0.145500034f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_LE(Ulps(sines[i], Vector(71)[i]), 1) << "_SinTime [" << i << "]";
        EXPECT_LE(Ulps(cosines[i], Vector(72)[i]), 1) << "_CosTime [" << i << "]";
    }
    // These are 8, 16, 24 and 32 less whole multiples of pi: 8 - 2 pi is about 1.7168 and 16 - 5
    // pi about 0.2920.
    ExpectBits(Vector4f(1.71681452f, 0.292036295f, 2.00885081f, 0.58407259f), 73, "_PiTime");
}

TEST_F(TimeShaderParamsTest, TheFirstTimeComponentIsAProductNotAQuotient)
{
    // This time is one where t * 0.05f and t / 20.0f round to different floats, so it tells the
    // two formulas apart.
    const float t = FromBits(0x4025C290);   // 2.59
    UpdateTimeShaderParams(t);
    EXPECT_EQ(0x3E049BA7u, Bits(Vector(70).x));
    EXPECT_NE(Bits(t / 20.0f), Bits(Vector(70).x));
}

TEST_F(TimeShaderParamsTest, ZeroIsATimeAndOnlyNegativeTimesReadTheClock)
{
    // The clock would give 5 + (-2) = 3 seconds, so the zeros below prove that it was not read for
    // time 0, and the 3 further down that it was for -1.
    m_Clock.frameTime = 5.0;
    m_Clock.levelLoadOffset = -2.0;
    UpdateTimeShaderParams(0.0f);
    ExpectBits(Vector4f(0, 0, 0, 0), 70, "_Time");
    ExpectBits(Vector4f(0, 0, 0, 0), 71, "_SinTime");
    ExpectBits(Vector4f(1, 1, 1, 1), 72, "_CosTime");
    ExpectBits(Vector4f(0, 0, 0, 0), 73, "_PiTime");
    UpdateTimeShaderParams(-1.0f);
    ExpectBits(Vector4f(3.0f * 0.05f, 3.0f, 6.0f, 9.0f), 70, "_Time since the level load");
}

TEST_F(TimeShaderParamsTest, StepsAreKeptBetweenFiveMillisecondsAndAFifthOfASecond)
{
    struct Case
    {
        float step;
        float used;
    };
    // A step of 0 is raised to 0.005 and one of 1 is cut to 0.2, while 0.02 passes unchanged. The
    // lower bound also keeps the reciprocals finite.
    const Case cases[] = {{0.0f, FromBits(0x3BA3D70A)}, {1.0f, FromBits(0x3E4CCCCD)}, {0.02f, 0.02f}};
    for (const Case& c : cases)
    {
        m_Clock.deltaTime = c.step;
        m_Clock.smoothDeltaTime = c.step;
        UpdateTimeShaderParams(1.0f);
        ExpectBits(Vector4f(c.used, 1.0f / c.used, c.used, 1.0f / c.used), 74, "kemra_DeltaTime");
    }
    // Only the raw step changes from here on; the smoothed one keeps 0.02 from the last case.
    m_Clock.deltaTime = 0.0f;
    UpdateTimeShaderParams(1.0f);
    EXPECT_EQ(200.0f, Vector(74).y);
    m_Clock.deltaTime = 1.0f;
    UpdateTimeShaderParams(1.0f);
    EXPECT_EQ(0.2f, Vector(74).x);
    EXPECT_EQ(5.0f, Vector(74).y);
}

TEST_F(TimeShaderParamsTest, BothColourSpacesWriteTheirFourVectorsBitForBit)
{
    struct Case
    {
        int space;
        uint32_t grey[4], twice[4], luminance[4], dielectric[4];
    };
    // The fourth component of grey and double is 0.5 and 2 in both spaces; only the first three
    // depend on the space. The fourth dielectric component is 1 minus the others.
    const Case cases[] = {
        {1,
            {0x3E5B2D9A, 0x3E5B2D9A, 0x3E5B2D9A, Bits(0.5f)},
            {0x4093088D, 0x4093088D, 0x4093088D, Bits(2.0f)},
            {0x3D228981, 0x3EEA81D5, 0x3BC7C57B, Bits(1.0f)},
            {0x3D23D706, 0x3D23D706, 0x3D23D706, Bits(1.0f - FromBits(0x3D23D706))}},
        {0,
            {Bits(0.5f), Bits(0.5f), Bits(0.5f), Bits(0.5f)},
            {Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f)},
            {0x3E6147AE, 0x3F34FDF4, 0x3D916873, Bits(0.0f)},
            {0x3E6237E2, 0x3E6237E2, 0x3E6237E2, Bits(1.0f - FromBits(0x3E6237E2))}},
    };
    for (const Case& c : cases)
    {
        // Both cases write to the same device, so the second must replace all four vectors left by
        // the first.
        s_ColorSpace = c.space;
        UpdateTimeShaderParams(1.0f);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.grey[i], Bits(Vector(84)[i])) << c.space << " grey " << i;
            EXPECT_EQ(c.twice[i], Bits(Vector(85)[i])) << c.space << " double " << i;
            EXPECT_EQ(c.luminance[i], Bits(Vector(86)[i])) << c.space << " luminance " << i;
            EXPECT_EQ(c.dielectric[i], Bits(Vector(97)[i])) << c.space << " dielectric " << i;
        }
    }
}

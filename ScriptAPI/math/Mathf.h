#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace covane
{
struct Array;
}

// The script side's scalar float routines. Results must match bit for bit
// on every build, so each body keeps the written order of its operations and
// this family compiles without contraction into fused multiply-adds. The
// trigonometric, power and logarithm routines go through the C library's
// double forms and are narrowed; everything else stays in single precision.
namespace KemraEngine
{
// The float limits behind Mathf.Epsilon, set by static construction.
struct MathfInternal
{
    static constexpr const char* kScriptTypeName = "KemraEngineInternal.MathfInternal";

    static const float FloatMinNormal;    // 0x00800000
    static const float FloatMinDenormal;  // 0x00000001
    // Measured, not assumed: halving the smallest normal float gives zero
    // only when the processor flushes denormal results.
    static const bool IsFlushToZeroEnabled;
};

struct Mathf
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Mathf";

    static constexpr float Rad2Deg = 57.29578f;      // 0x42652EE1
    static constexpr float Deg2Rad = 0.0174532924f;  // 0x3C8EFA35
    static constexpr float Infinity = INFINITY;
    // FloatMinNormal where denormals flush to zero, else FloatMinDenormal.
    static const float Epsilon;
    // Approximately's least tolerance, Epsilon × 8: taken once, as a product
    // of a denormal costs the processor a slow assist on every call.
    static const float ApproximatelyNearZero;

    static float Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
    static float Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
    static float Tan(float f) { return static_cast<float>(std::tan(static_cast<double>(f))); }
    static float Acos(float f) { return static_cast<float>(std::acos(static_cast<double>(f))); }
    static float Atan(float f) { return static_cast<float>(std::atan(static_cast<double>(f))); }
    static float Atan2(float y, float x)
    {
        return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    }
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) & 0x7FFFFFFFu); }

    // A NaN on either side gives b.
    static float Min(float a, float b) { return a < b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    // A null array raises NullReferenceException; an empty one gives 0.
    static float Min(covane::Array* values);
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Max(covane::Array* values);

    static float Pow(float f, float p)
    {
        return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
    }
    // A zero quotient (either sign) comes out as +0.
    static float Log(float f, float p)
    {
        double q = std::log(static_cast<double>(f)) / std::log(static_cast<double>(p));
        return static_cast<float>(q == 0.0 ? 0.0 : q);
    }
    static float Ceil(float f) { return std::ceil(f); }
    static float Floor(float f) { return std::floor(f); }
    // Ties to even, decided in double.
    static float Round(float f) { return static_cast<float>(RoundToEven(f)); }
    static int32_t CeilToInt(float f) { return ToInt32(std::ceil(f)); }
    static int32_t FloorToInt(float f) { return ToInt32(std::floor(f)); }
    static int32_t RoundToInt(float f) { return ToInt32(RoundToEven(f)); }
    // -1 for negatives and NaN; 1 for everything else, -0 included.
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int32_t Clamp(int32_t value, int32_t min, int32_t max)
    {
        return value < min ? min : (value > max ? max : value);
    }
    // NaN stays NaN.
    static float Clamp01(float value) { return value < 0.0f ? 0.0f : Min(1.0f, value); }
    static float Lerp(float a, float b, float t) { return ((b - a) * Clamp01(t)) + a; }
    // The result is not wrapped: LerpAngle(350, 10, 0.5) is 360.
    static float LerpAngle(float a, float b, float t)
    {
        float delta = Repeat(b - a, 360.0f);
        if (delta > 180.0f)
            delta = delta + -360.0f;
        return (delta * Clamp01(t)) + a;
    }
    static bool Approximately(float a, float b)
    {
        float larger = Abs(a);
        if (!(Abs(a) > Abs(b)))
            larger = Abs(b);
        float tolerance = larger * 9.99999997e-07f;  // 0x358637BD
        if (!(tolerance > ApproximatelyNearZero))
            tolerance = ApproximatelyNearZero;
        return Abs(b - a) < tolerance;
    }
    static float Repeat(float t, float length) { return t - std::floor(t / length) * length; }
    static float InverseLerp(float a, float b, float value)
    {
        if (a == b)
            return 0.0f;
        return Clamp01((value - a) / (b - a));
    }

    // Float to int32 as the target processor converts: toward zero,
    // saturating at the limits, NaN to 0 (a C++ cast is undefined there).
    static int32_t ToInt32(double value)
    {
        if (std::isnan(value))
            return 0;
        if (value >= 2147483647.0)
            return INT32_MAX;
        if (value <= -2147483648.0)
            return INT32_MIN;
        return static_cast<int32_t>(value);
    }

private:
    static double RoundToEven(float f);
};

// The engine's one generator, shared with engine code.
struct Random
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Random";

    // In [0, 1], both ends possible.
    static float get_value();
    // Between min and max, both included, in either order.
    static float Range(float min, float max);
    static int32_t Range(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
    // [min, max) for min < max, (max, min] for min > max; equal bounds give
    // min without advancing the generator.
    static int32_t RandomRangeInt(int32_t min, int32_t max);
};
}

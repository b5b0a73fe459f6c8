/*
 * Multiplies particle colours in place by a gradient, read at the particle's age or at its speed.
 * The two Update methods only supply the function for the gradient time; the shared loop picks the
 * evaluation once per call from the gradient's state and then runs over the range. The colours
 * must already hold values, and colors[0] belongs to particle fromIndex.
 */
#include "Runtime/Particles/ColorModule.h"

#include <cmath>

#include "Runtime/Particles/ParticleArrays.h"

namespace
{
uint32_t EvaluateOptimizedPacked(const OptimizedGradient& gradient, uint32_t time)
{
    const uint32_t n = gradient.count;
    // Too few keys to form a span give white, which has no effect in MultiplyColorBytes.
    if (n <= 1)
        return 0xFFFFFFFFu;
    // Held between the first and last key so that the unsigned subtraction below cannot wrap.
    const uint32_t k = std::min(std::max(time, gradient.times[0]), gradient.times[n - 1]);
    // The times ascend, so the span's end is one past the inner keys below
    // k: counted without an early exit, whose branch would go either way
    // from one particle to the next.
    uint32_t j = 1;
    // With times 0, 20000 and 65535, k = 30000 gives j = 2, the span from 20000 to 65535.
    for (uint32_t i = 1; i < n - 1; ++i)
        j += k > gradient.times[i] ? 1u : 0u;
    const int fraction = int((gradient.rcp[j] * (k - gradient.times[j - 1])) >> 16);
    return LerpPackedColors(gradient.colors[j - 1], gradient.colors[j], fraction);
}
}

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, uint32_t time)
{
    return ColorRGBA32::FromUInt32(EvaluateOptimizedPacked(gradient, time));
}

ColorRGBA32 MultiplyColorBytes(ColorRGBA32 c, ColorRGBA32 g)
{
    // The + 1 makes 255 an exact identity while 0 still gives 0; 200 by 128 gives 25800 >> 8 =
    // 100.
    auto channel = [](uint8_t a, uint8_t b) { return uint8_t((unsigned(a) * (unsigned(b) + 1u)) >> 8); };
    return ColorRGBA32(channel(c.r, g.r), channel(c.g, g.g), channel(c.b, g.b), channel(c.a, g.a));
}

namespace
{
// One loop per gradient state: `timeOf` gives particle i's 16-bit gradient
// time, the state's own lambda its colour.
template<class TimeOf>
void MultiplyByGradient(const MinMaxGradient& gradient, const ParticleArrays& particles, uint32_t salt,
    ColorRGBA32* colors, size_t fromIndex, size_t toIndex, TimeOf timeOf)
{
    auto apply = [&](auto colorOf) {
        for (size_t i = fromIndex; i < toIndex; ++i)
            colors[i - fromIndex] = MultiplyColorBytes(colors[i - fromIndex], colorOf(i));
    };
    OptimizedGradient maxBuffer;
    OptimizedGradient minBuffer;
    switch (gradient.GetState())
    {
    case kMMGTwoGradients:
        gradient.BuildOptimized(maxBuffer, minBuffer);
        // The blend comes from the particle's own seed, so it stays the same from call to call
        // while the gradient time moves on.
        apply([&](size_t i) {
            const uint32_t k = timeOf(i);
            return ColorRGBA32::FromUInt32(LerpPackedColors(EvaluateOptimizedPacked(minBuffer, k),
                EvaluateOptimizedPacked(maxBuffer, k), RandomByteFromSeed(particles.randomSeed[i] + salt)));
        });
        break;
    case kMMGGradient:
        gradient.BuildOptimized(maxBuffer, minBuffer);
        apply([&](size_t i) { return EvaluateOptimizedGradient(maxBuffer, timeOf(i)); });
        break;
    case kMMGTwoColors:
        apply([&](size_t i) {
            return LerpColorBytes(
                gradient.minColor, gradient.maxColor, RandomByteFromSeed(particles.randomSeed[i] + salt));
        });
        break;
    default:
        apply([&](size_t) { return gradient.maxColor; });
        break;
    }
}
}

void ColorModule::Update(const ParticleArrays& particles, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const
{
    MultiplyByGradient(m_Gradient, particles, kRandomSalt, colors, fromIndex, toIndex,
        [&](size_t i) { return uint32_t(GradientTimeFromNormalized(particles.agePercent[i] * 0.01f)); });
}

void ColorBySpeedModule::Update(
    const ParticleArrays& particles, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const
{
    const SpeedRange range = MakeSpeedRange(m_Range);
    MultiplyByGradient(m_Gradient, particles, kRandomSalt, colors, fromIndex, toIndex, [&](size_t i) {
        const float speed = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
        // Rounds to the nearest 16-bit time: 0.5 gives 32768.
        return uint32_t((unsigned)(NormalizedSpeed(range, speed) * 65535.0f + 0.5f));
    });
}

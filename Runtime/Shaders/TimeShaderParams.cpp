/*
 * Fills fixed vector slots of the graphics device's built-in parameter block with time, frame-step
 * and colour-space values. UpdateTimeShaderParams picks the time, fetches the block and hands both
 * to three writers. The writers touch separate slots, so their order among themselves is free.
 * Nothing is kept here between calls.
 */
#include "Runtime/Shaders/TimeShaderParams.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/TimeSeam.h"

namespace
{
enum TimeVectorSlot
{
    kSlotTime = 70,
    kSlotSinTime = 71,
    kSlotCosTime = 72,
    kSlotPiTime = 73,
    kSlotDeltaTime = 74,
    kSlotColorSpaceGrey = 84,
    kSlotColorSpaceDouble = 85,
    kSlotColorSpaceLuminance = 86,
    kSlotColorSpaceDielectricSpec = 97,
};

// The constants are given as float bits: shaders compare against values
// that must match to the last bit whatever the compiler folds.
float FromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Steps outside this range would make the reciprocals useless to shaders
// (a paused frame's 0, a hitch's seconds).
float ClampStep(float step)
{
    const float minimum = FromBits(0x3BA3D70A); // 0.005
    const float maximum = FromBits(0x3E4CCCCD); // 0.2
    return step < minimum ? minimum : (step > maximum ? maximum : step);
}

void WriteTimeVectors(BuiltinShaderParams& params, float t)
{
    const float pi = FromBits(0x40490FDB);
    // A time of 20 gives about (1, 20, 40, 60), since the first factor is 0.05.
    params.GetVectorParam(kSlotTime) = Vector4f(t * FromBits(0x3D4CCCCD), t, t * 2.0f, t * 3.0f);
    params.GetVectorParam(kSlotSinTime) = Vector4f(sinf(t / 8.0f), sinf(t / 4.0f), sinf(t / 2.0f), sinf(t));
    params.GetVectorParam(kSlotCosTime) = Vector4f(cosf(t / 8.0f), cosf(t / 4.0f), cosf(t / 2.0f), cosf(t));
    // Each multiple is wrapped on its own, so for times of 0 or more every component stays below
    // pi: a time of 2 gives about (2, 0.858, 2.858, 1.717).
    params.GetVectorParam(kSlotPiTime) =
        Vector4f(fmodf(t, pi), fmodf(t * 2.0f, pi), fmodf(t * 3.0f, pi), fmodf(t * 4.0f, pi));
}

void WriteDeltaTime(BuiltinShaderParams& params, const ITimeSource& clock)
{
    const float dt = ClampStep(clock.GetFrameDeltaTime());
    const float sdt = ClampStep(clock.GetFrameSmoothDeltaTime());
    // The clamp keeps the divisors above zero: a paused frame's 0 becomes 0.005 with reciprocal
    // 200, and a one-second hitch becomes 0.2 with reciprocal 5.
    params.GetVectorParam(kSlotDeltaTime) = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
}

void WriteColorSpaceVectors(BuiltinShaderParams& params, bool linear)
{
    // Both branches write the same four slots, so a change of colour space leaves no value of the
    // other one behind. The luminance vector's fourth component is 1 here and 0 below, which also
    // tells the two apart.
    if (linear)
    {
        const float grey = FromBits(0x3E5B2D9A);
        const float twice = FromBits(0x4093088D);
        const float spec = FromBits(0x3D23D706);
        params.GetVectorParam(kSlotColorSpaceGrey) = Vector4f(grey, grey, grey, 0.5f);
        params.GetVectorParam(kSlotColorSpaceDouble) = Vector4f(twice, twice, twice, 2.0f);
        params.GetVectorParam(kSlotColorSpaceLuminance) =
            Vector4f(FromBits(0x3D228981), FromBits(0x3EEA81D5), FromBits(0x3BC7C57B), 1.0f);
        params.GetVectorParam(kSlotColorSpaceDielectricSpec) = Vector4f(spec, spec, spec, 1.0f - spec);
        return;
    }
    const float spec = FromBits(0x3E6237E2);
    params.GetVectorParam(kSlotColorSpaceGrey) = Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
    params.GetVectorParam(kSlotColorSpaceDouble) = Vector4f(2.0f, 2.0f, 2.0f, 2.0f);
    params.GetVectorParam(kSlotColorSpaceLuminance) =
        Vector4f(FromBits(0x3E6147AE), FromBits(0x3F34FDF4), FromBits(0x3D916873), 0.0f);
    params.GetVectorParam(kSlotColorSpaceDielectricSpec) = Vector4f(spec, spec, spec, 1.0f - spec);
}
}

void UpdateTimeShaderParams(float time)
{
    const ITimeSource& clock = GetTimeSource();
    // A NaN fails this comparison too, so it falls back to the clock like a negative time.
    const float t = time >= 0.0f ? time : (float)clock.GetFrameTimeSinceLevelLoad();
    BuiltinShaderParams& params = GetGfxDevice().GetBuiltinParamValues();
    WriteTimeVectors(params, t);
    WriteDeltaTime(params, clock);
    WriteColorSpaceVectors(params, GetActiveColorSpace() == kLinearColorSpace);
}

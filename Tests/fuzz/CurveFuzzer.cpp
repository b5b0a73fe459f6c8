// Curves arrive from files with any keys: unsorted, duplicated, infinite or
// NaN times and values, any wrap modes. Evaluation and editing must stay
// inside the key array whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"

namespace
{
// Takes four raw bytes and moves the caller's cursor past them, so any bit pattern can come out,
// NaN included. With fewer than four left it returns 0 and consumes nothing.
float ReadFloat(const uint8_t*& data, size_t& size)
{
    float f = 0.0f;
    if (size >= 4)
    {
        memcpy(&f, data, 4);
        data += 4;
        size -= 4;
    }
    return f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int pre = data[0] % 4, post = data[1] % 4;
    const bool fromFile = (data[2] & 1) != 0;
    data += 3;
    size -= 3;

    std::vector<Keyframe> keys;
    // Each key takes 16 bytes, and what is left becomes sample times: a 40-byte body gives two
    // keys and two times. The cap of 64 keys leaves everything past 1024 bytes for sampling.
    while (size >= 16 && keys.size() < 64)
    {
        Keyframe k;
        k.time = ReadFloat(data, size);
        k.value = ReadFloat(data, size);
        k.inSlope = ReadFloat(data, size);
        k.outSlope = ReadFloat(data, size);
        keys.push_back(k);
    }

    AnimationCurve curve;
    if (fromFile)
        curve.Assign(keys.data(), keys.data() + keys.size());
    else
        for (const Keyframe& k : keys)
            curve.AddKey(k);
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);

    float sink = 0.0f;
    while (size >= 4)
    {
        float t = ReadFloat(data, size);
        sink += curve.Evaluate(t) + curve.EvaluateClamp(t) + curve.EvaluateWithoutCache(t) + curve.WrapTime(t);
        // A large time strips keys in mid-loop, so later samples run on the edited curve; NaN
        // fails this test.
        if (t > 1e6f)
            curve.StripInvalidKeys();
    }
    curve.StripInvalidKeys();
    sink += curve.Evaluate(0.5f) + curve.EvaluateClamp(-0.5f);
    curve.ScaleTime(keys.empty() ? 0.0f : keys[0].inSlope);
    // The arguments span -1 to 2 and 1 to 4, so the range may start before the first key or end
    // past the last.
    curve.RemoveKeys(static_cast<int>(pre) - 1, static_cast<int>(post) + 1);
    sink += curve.Evaluate(1.0f);

    AnimationCurveTpl<Vector3f> vectors;
    for (const Keyframe& k : keys)
        vectors.AddKey(KeyframeTpl<Vector3f>(k.time, Vector3f(k.value, k.inSlope, k.outSlope),
            Vector3f(k.inSlope, 0, 0), Vector3f(k.outSlope, 0, 0)));
    sink += vectors.EvaluateClamp(sink).x;
    // The volatile store keeps the compiler from dropping the evaluations as unused.
    volatile float keep = sink;
    (void)keep;
    return 0;
}

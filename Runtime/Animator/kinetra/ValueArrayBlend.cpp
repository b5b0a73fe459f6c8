#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

#include <algorithm>

#include "Runtime/Animator/kinetra/BlendMath.h"

namespace kinetra
{
namespace
{
template<class T, class Operation>
void ForEachMaskGroup(PerValueArrays<T>& record, const Operation& operation)
{
    operation(record.m_IntValues.Get(), record.m_IntCount);
    operation(record.m_FloatValues.Get(), record.m_FloatCount);
    operation(record.m_PositionValues.Get(), record.m_PositionCount);
    operation(record.m_QuaternionValues.Get(), record.m_QuaternionCount);
    operation(record.m_ScaleValues.Get(), record.m_ScaleCount);
}

// The five blended groups of a value array with their mask and weight
// arrays, in one place for the kernels.
struct Groups
{
    int32_t* ints;
    float* floats;
    float4* positions;
    float4* quaternions;
    float4* scales;

    explicit Groups(const ValueArray& v)
        : ints(v.m_IntValues.Get()), floats(v.m_FloatValues.Get()), positions(v.m_PositionValues.Get()),
          quaternions(v.m_QuaternionValues.Get()), scales(v.m_ScaleValues.Get())
    {
    }
};

template<class T>
struct PerValue
{
    T* ints;
    T* floats;
    T* positions;
    T* quaternions;
    T* scales;

    explicit PerValue(const PerValueArrays<T>& v)
        : ints(v.m_IntValues.Get()), floats(v.m_FloatValues.Get()), positions(v.m_PositionValues.Get()),
          quaternions(v.m_QuaternionValues.Get()), scales(v.m_ScaleValues.Get())
    {
    }
};

// The first write of a value in a blend.
template<class T>
inline void StartSum(T& value, float& weight, uint8_t& written, const T& zero, float startWeight)
{
    if (written != 0)
        return;
    value = zero;
    weight = startWeight;
    written = 1;
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

[[gnu::hot]]
void BlendVectors(float4* out, float* weights, uint8_t* outMask, const float4* in, const uint8_t* inMask, uint32_t count, float w)
{
    for (uint32_t i = 0; i < count; ++i)
        if (inMask[i] != 0)
        {
            StartSum(out[i], weights[i], outMask[i], float4{0, 0, 0, 0}, 0.0f);
            weights[i] += w;
            out[i] = out[i] + in[i] * w;
        }
}

[[gnu::hot]]
void CompleteVectors(float4* out, const uint8_t* mask, const float* weights, const float4* defaults, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (mask[i] != 0 && weights[i] < 1.0f)
            out[i] = out[i] + defaults[i] * (1.0f - weights[i]);
}

[[gnu::hot]]
void LayerVectors(const float4* defaults, const float4* layer, const uint8_t* layerMask, float w, bool additive, float4* out,
    uint8_t* outMask, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (layerMask[i] == 0)
            continue;
        const float4 base = outMask[i] == 0 ? out[i] : defaults[i];
        out[i] = additive ? layer[i] * w + base : w < 1.0f ? base + (layer[i] - base) * w : layer[i];
        outMask[i] = 0;
    }
}

void LayerQuaternions(const float4* defaults, const float4* layer, const uint8_t* layerMask, float w, bool additive, float4* out,
    uint8_t* outMask, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (layerMask[i] == 0)
            continue;
        const float4 base = outMask[i] == 0 ? out[i] : defaults[i];
        if (additive)
            out[i] = QuatMul(base, QuatWeight(layer[i], w));
        else
            out[i] = w < 1.0f ? LerpRotation(base, layer[i], w) : layer[i];
        outMask[i] = 0;
    }
}
}

[[gnu::hot]]
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value)
{
    ForEachMaskGroup(mask, [value](uint8_t* bytes, uint32_t count) { std::fill(bytes, bytes + count, value); });
}

[[gnu::hot]]
void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, 0);
}

void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    const PerValue<uint8_t> from(source);
    const PerValue<uint8_t> to(destination);
    std::copy(from.ints, from.ints + destination.m_IntCount, to.ints);
    std::copy(from.floats, from.floats + destination.m_FloatCount, to.floats);
    std::copy(from.positions, from.positions + destination.m_PositionCount, to.positions);
    std::copy(from.quaternions, from.quaternions + destination.m_QuaternionCount, to.quaternions);
    std::copy(from.scales, from.scales + destination.m_ScaleCount, to.scales);
}

void AndValueArrayMask(ValueArrayMask& mask, const ValueArrayMask& other)
{
    const PerValue<uint8_t> a(mask);
    const PerValue<uint8_t> b(other);
    auto both = [](uint8_t* x, const uint8_t* y, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            x[i] = x[i] & y[i];
    };
    both(a.ints, b.ints, mask.m_IntCount);
    both(a.floats, b.floats, mask.m_FloatCount);
    both(a.positions, b.positions, mask.m_PositionCount);
    both(a.quaternions, b.quaternions, mask.m_QuaternionCount);
    both(a.scales, b.scales, mask.m_ScaleCount);
}

[[gnu::hot]]
void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachMaskGroup(mask, [](uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] ^= 1;
    });
}

void SetValueArrayWeight(ValueArrayWeight& weights, float value)
{
    ForEachMaskGroup(weights, [value](float* entries, uint32_t count) { std::fill(entries, entries + count, value); });
}

void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    const Groups from(source);
    const Groups to(destination);
    const PerValue<uint8_t> m(mask);
    auto copy = [](auto* out, const auto* in, const uint8_t* written, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            if (written[i] != 0)
                out[i] = in[i];
    };
    copy(to.ints, from.ints, m.ints, destination.m_IntCount);
    copy(to.floats, from.floats, m.floats, destination.m_FloatCount);
    copy(to.positions, from.positions, m.positions, destination.m_PositionCount);
    copy(to.quaternions, from.quaternions, m.quaternions, destination.m_QuaternionCount);
    copy(to.scales, from.scales, m.scales, destination.m_ScaleCount);
}

[[gnu::hot]]
void ValueArrayBlend(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& outputMask, const ValueArray& input,
    const ValueArrayMask& inputMask, float w)
{
    const Groups out(output);
    const Groups in(input);
    const PerValue<float> weight(weights);
    const PerValue<uint8_t> written(outputMask);
    const PerValue<uint8_t> given(inputMask);
    BlendVectors(out.positions, weight.positions, written.positions, in.positions, given.positions, output.m_PositionCount, w);
    BlendVectors(out.scales, weight.scales, written.scales, in.scales, given.scales, output.m_ScaleCount, w);
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
        if (given.quaternions[i] != 0)
        {
            StartSum(out.quaternions[i], weight.quaternions[i], written.quaternions[i], float4{0, 0, 0, 0}, 0.0f);
            weight.quaternions[i] += w;
            AccumulateRotation(out.quaternions[i], in.quaternions[i], w);
        }
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (given.floats[i] != 0)
        {
            StartSum(out.floats[i], weight.floats[i], written.floats[i], 0.0f, 0.0f);
            weight.floats[i] += w;
            out.floats[i] += in.floats[i] * w;
        }
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
        if (given.ints[i] != 0)
        {
            StartSum(out.ints[i], weight.ints[i], written.ints[i], 0, -1.0f);
            if (weight.ints[i] < w)
            {
                weight.ints[i] = w;
                out.ints[i] = in.ints[i];
            }
        }
}

[[gnu::hot]]
void ValueArrayBlendEnd(ValueArray& output, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults)
{
    const Groups out(output);
    const PerValue<float> weight(weights);
    const PerValue<uint8_t> written(mask);
    if (defaults != nullptr)
    {
        const Groups initial(*defaults);
        CompleteVectors(out.positions, written.positions, weight.positions, initial.positions, output.m_PositionCount);
        CompleteVectors(out.scales, written.scales, weight.scales, initial.scales, output.m_ScaleCount);
        for (uint32_t i = 0; i < output.m_FloatCount; ++i)
            if (written.floats[i] != 0 && weight.floats[i] < 1.0f)
                out.floats[i] += (1.0f - weight.floats[i]) * initial.floats[i];
    }
    // Completion and normalisation in one pass: each rotation is loaded once.
    const float4* initialRotations = defaults != nullptr ? defaults->m_QuaternionValues.Get() : nullptr;
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
    {
        if (written.quaternions[i] == 0)
            continue;
        float4 q = out.quaternions[i];
        if (initialRotations != nullptr && weight.quaternions[i] < 1.0f)
            AccumulateRotation(q, initialRotations[i], 1.0f - weight.quaternions[i]);
        out.quaternions[i] = Normalize(q);
    }
}

[[gnu::hot]]
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float w, bool additive,
    ValueArray& output, ValueArrayMask& outputMask)
{
    const Groups initial(defaults);
    const Groups in(layer);
    const Groups out(output);
    const PerValue<uint8_t> given(layerMask);
    const PerValue<uint8_t> unwritten(outputMask);
    LayerVectors(initial.positions, in.positions, given.positions, w, additive, out.positions, unwritten.positions, output.m_PositionCount);
    LayerVectors(initial.scales, in.scales, given.scales, w, additive, out.scales, unwritten.scales, output.m_ScaleCount);
    LayerQuaternions(initial.quaternions, in.quaternions, given.quaternions, w, additive, out.quaternions, unwritten.quaternions,
        output.m_QuaternionCount);
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
    {
        if (given.floats[i] == 0)
            continue;
        const float base = unwritten.floats[i] == 0 ? out.floats[i] : initial.floats[i];
        out.floats[i] = additive ? in.floats[i] * w + base : w < 1.0f ? in.floats[i] * w + (1.0f - w) * base : in.floats[i];
        unwritten.floats[i] = 0;
    }
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
    {
        if (given.ints[i] == 0)
            continue;
        const int32_t base = unwritten.ints[i] == 0 ? out.ints[i] : initial.ints[i];
        out.ints[i] = w <= 0.5f ? base : in.ints[i];
        unwritten.ints[i] = 0;
    }
}
}

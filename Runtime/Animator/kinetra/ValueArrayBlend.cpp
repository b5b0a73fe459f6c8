/*
 * Mixes arrays of animated values, touching only the entries whose mask bytes select them. In a
 * weighted blend, ValueArrayBlend runs once per input and adds to the output, its weights and its
 * mask; ValueArrayBlendEnd then makes up missing weight from the defaults and normalises, so
 * rotations need not be unit length before it has run. In a layer pass, ValueArrayLayerBlend runs
 * once per layer and reads the output mask the other way round, non-zero meaning not yet written.
 * InvertValueArrayMask converts between the two senses.
 */
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/Animator/kinetra/BlendMath.h"

namespace kinetra
{
namespace
{
// Hands the operation each group's array with its own count. It serves mask bytes and float
// weights alike, so one generic fill works for both record kinds.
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

    // The pointers are views into the record and own nothing. They are writable even when taken
    // from a const record, so the compiler will not stop a kernel from writing to an input.
    explicit Groups(const ValueArray& v)
        : ints(v.m_IntValues.Get()), floats(v.m_FloatValues.Get()), positions(v.m_PositionValues.Get()),
          quaternions(v.m_QuaternionValues.Get()), scales(v.m_ScaleValues.Get())
    {
    }
};

// The same five-way view for per-value side arrays: T is uint8_t for masks and float for weights.
// Entry i of a group here belongs to entry i of that group in Groups.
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

// Four rotations side by side, one component per register, for the end of a
// blend: the dot products, the estimate and its steps then run once for four
// rotations instead of once per rotation. Every lane performs the operations
// of AccumulateRotation and Normalize in the same order, so the results are
// theirs to the bit. (The sums of a blend stay one rotation at a time: there
// the transposes cost more than they save.)
struct RotationLanes
{
    __m128 x, y, z, w;

    static RotationLanes Load(const float4* q)
    {
        // Before the transpose each register holds one whole rotation, whatever its name says;
        // afterwards x holds the four x components, and so on. Load4 and Store use aligned moves,
        // so the float4 array must lie on a 16-byte boundary.
        RotationLanes r{Load4(q[0]), Load4(q[1]), Load4(q[2]), Load4(q[3])};
        _MM_TRANSPOSE4_PS(r.x, r.y, r.z, r.w);
        return r;
    }
    void Store(float4* q) const
    {
        // The transpose macro overwrites its arguments, so it works on copies and the lanes stay
        // usable after a const Store.
        __m128 a = x, b = y, c = z, d = w;
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(&q[0].x, a);
        _mm_store_ps(&q[1].x, b);
        _mm_store_ps(&q[2].x, c);
        _mm_store_ps(&q[3].x, d);
    }
    static __m128 Load4(const float4& v) { return _mm_load_ps(&v.x); }
};

// (x x' + y y') + (z z' + w w'), the order Dot4Lanes sums one rotation in.
inline __m128 DotAcross(const RotationLanes& a, const RotationLanes& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_add_ps(_mm_mul_ps(a.z, b.z), _mm_mul_ps(a.w, b.w)));
}

// A bitwise choice, so every lane of the mask must be all ones or all zeros; a partly set lane
// would mix the bits of both values.
inline __m128 Select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

inline RotationLanes Select(__m128 mask, const RotationLanes& ifSet, const RotationLanes& ifClear)
{
    return RotationLanes{Select(mask, ifSet.x, ifClear.x), Select(mask, ifSet.y, ifClear.y), Select(mask, ifSet.z, ifClear.z),
        Select(mask, ifSet.w, ifClear.w)};
}

// Four mask bytes in the low lane.
inline __m128i LoadFourBytes(const uint8_t* bytes)
{
    int32_t word;
    memcpy(&word, bytes, sizeof(word));
    return _mm_cvtsi32_si128(word);
}

// All bits set in the lanes whose mask byte is not 0.
inline __m128 NonZeroBytes(__m128i fourBytes)
{
    // Each byte is widened to 32 bits, compared with zero and the result inverted. Bytes 0, 1, 0,
    // 3 give lanes of zeros, ones, zeros, ones: any non-zero byte counts as set.
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(fourBytes, zero), zero);
    return _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(wide, zero), _mm_set1_epi32(-1)));
}

// sum + w q per lane, q negated where it points away from the sum.
inline RotationLanes AccumulateAcross(const RotationLanes& sum, const RotationLanes& q, __m128 w)
{
    // -0.0f has only the sign bit set, so this keeps just the sign of each lane's dot product.
    // With a dot of -0.2 the xor below negates that lane's weighted terms; q and -q are the same
    // rotation, and adding the opposite one would shrink the sum.
    const __m128 sign = _mm_and_ps(DotAcross(sum, q), _mm_set1_ps(-0.0f));
    auto term = [&](__m128 s, __m128 c) { return _mm_add_ps(s, _mm_xor_ps(_mm_mul_ps(c, w), sign)); };
    return RotationLanes{term(sum.x, q.x), term(sum.y, q.y), term(sum.z, q.z), term(sum.w, q.w)};
}

inline RotationLanes NormalizeAcross(const RotationLanes& q)
{
    const __m128 scale = RsqrtRefined(DotAcross(q, q));
    return RotationLanes{_mm_mul_ps(q.x, scale), _mm_mul_ps(q.y, scale), _mm_mul_ps(q.z, scale), _mm_mul_ps(q.w, scale)};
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
            // The start has to come before the additions: on the first write it sets sum and
            // weight to 0, which would otherwise wipe out this input's share. Later inputs then
            // add to what is there.
            StartBlendSum(out[i], weights[i], outMask[i], float4{0, 0, 0, 0}, 0.0f);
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
        // The layer sits on what earlier layers wrote, or on the default where the mask byte still
        // says nobody has written; out[i] is not read as a base in that case.
        const float4 base = outMask[i] == 0 ? out[i] : defaults[i];
        // An override lerps: base 2, layer 6 and w 0.25 give 2 + 4 * 0.25 = 3. From w = 1 up the
        // layer is copied as it is, which avoids rounding and overshoot.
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
        // Rotation products depend on their order: the weighted layer rotation is the right-hand
        // factor, applied to the base on the left. Swapping them would change the pose.
        if (additive)
            out[i] = QuatMul(base, QuatWeight(layer[i], w));
        else
            out[i] = w < 1.0f ? LerpRotation(base, layer[i], w) : layer[i];
        outMask[i] = 0;
    }
}

// The floats four at a time: each lane computes what the one-value loop
// below computes for it, with the same operations in the same order, and
// lanes the layer does not give keep their value and their mask byte.
void LayerFloats(const float* defaults, const float* layer, const uint8_t* layerMask, float w, bool additive, float* out,
    uint8_t* outMask, uint32_t count)
{
    const __m128 weight = _mm_set1_ps(w);
    // Used by the lerp only. The lerp is written as layer * w + (1 - w) * base here and in the
    // tail loop; changing one form alone could make a float's last bits depend on its index.
    const __m128 rest = _mm_set1_ps(1.0f - w);
    const __m128i zero = _mm_setzero_si128();
    // 0 sums with the weighted layer (additive), 1 lerps (w < 1), 2 takes
    // the layer as it stands.
    const int mode = additive ? 0 : w < 1.0f ? 1 : 2;
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i givenBytes = LoadFourBytes(layerMask + i);
        // With no byte given by the layer, all four values and mask bytes stay as they are, so the
        // group needs no load or store.
        if (_mm_cvtsi128_si32(givenBytes) == 0)
            continue;
        const __m128i unwrittenBytes = LoadFourBytes(outMask + i);
        const __m128 below = _mm_loadu_ps(out + i);
        const __m128 values = _mm_loadu_ps(layer + i);
        // Lanes not yet written start from the default, the others from the value below, as in the
        // one-value loop.
        const __m128 base = Select(NonZeroBytes(unwrittenBytes), _mm_loadu_ps(defaults + i), below);
        __m128 blended = values;
        if (mode == 0)
            blended = _mm_add_ps(_mm_mul_ps(values, weight), base);
        else if (mode == 1)
            blended = _mm_add_ps(_mm_mul_ps(values, weight), _mm_mul_ps(rest, base));
        _mm_storeu_ps(out + i, Select(NonZeroBytes(givenBytes), blended, below));
        // Clears the unwritten mark where the layer gave a value and keeps it elsewhere. Given
        // bytes 1, 0, 1, 0 and unwritten bytes 1, 1, 0, 0 leave 0, 1, 0, 0: only the second value
        // still waits for a layer.
        const int32_t left = _mm_cvtsi128_si32(_mm_and_si128(unwrittenBytes, _mm_cmpeq_epi8(givenBytes, zero)));
        memcpy(outMask + i, &left, sizeof(left));
    }
    // Takes the one to three floats left over when the count is not a multiple of four.
    for (; i < count; ++i)
    {
        if (layerMask[i] == 0)
            continue;
        const float base = outMask[i] == 0 ? out[i] : defaults[i];
        out[i] = additive ? layer[i] * w + base : w < 1.0f ? layer[i] * w + (1.0f - w) * base : layer[i];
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
    // Only the destination's counts are used, so the source needs at least as many entries in each
    // group.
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
        // A bitwise and, which matches a logical one only while the bytes are 0 or 1: 1 & 2 would
        // give 0 although both are non-zero.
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
    // Eight bytes at a time: it runs at the end of every layer pass.
    ForEachMaskGroup(mask, [](uint8_t* bytes, uint32_t count) {
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            uint64_t word;
            memcpy(&word, bytes + i, sizeof(word));
            // Flips the lowest bit of each of the eight bytes, turning 0 into 1 and 1 into 0. The
            // mask must hold only those two values: a 2 would become 3 and still count as set.
            // With 11 bytes, one word covers eight and the loop below the other three.
            word ^= 0x0101010101010101ull;
            memcpy(bytes + i, &word, sizeof(word));
        }
        for (; i < count; ++i)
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
    // The generic lambda is used for integers, floats and float4 groups. Entries with a zero mask
    // byte keep the destination's value.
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
    // The count is read once: as far as the compiler knows, the mask stores
    // below could change it.
    const uint32_t quaternionCount = output.m_QuaternionCount;
    for (uint32_t i = 0; i < quaternionCount; ++i)
        if (given.quaternions[i] != 0)
        {
            // The weighted rotations are summed without normalising, each with the sign that
            // agrees with the sum so far. ValueArrayBlendEnd restores unit length once, after the
            // last input.
            StartBlendSum(out.quaternions[i], weight.quaternions[i], written.quaternions[i], float4{0, 0, 0, 0}, 0.0f);
            weight.quaternions[i] += w;
            AccumulateRotation(out.quaternions[i], in.quaternions[i], w);
        }
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (given.floats[i] != 0)
        {
            StartBlendSum(out.floats[i], weight.floats[i], written.floats[i], 0.0f, 0.0f);
            weight.floats[i] += w;
            out.floats[i] += in.floats[i] * w;
        }
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
        if (given.ints[i] != 0)
        {
            StartBlendSum(out.ints[i], weight.ints[i], written.ints[i], 0, -1.0f);
            // For integers the weight entry holds the largest weight so far, not a sum. Starting
            // from -1 lets a first input of weight 0 still supply its value. Weights 0.3, 0.5, 0.5
            // pick the second input, since the third fails 0.5 < 0.5.
            if (weight.ints[i] < w)
            {
                weight.ints[i] = w;
                out.ints[i] = in.ints[i];
            }
        }
}

namespace
{
// The floats before `firstFloat` are left as they are.
[[gnu::always_inline]] inline void BlendEnd(ValueArray& output, const ValueArrayMask& mask, const ValueArrayWeight& weights,
    const ValueArray* defaults, uint32_t firstFloat)
{
    const Groups out(output);
    const PerValue<float> weight(weights);
    const PerValue<uint8_t> written(mask);
    if (defaults != nullptr)
    {
        const Groups initial(*defaults);
        CompleteVectors(out.positions, written.positions, weight.positions, initial.positions, output.m_PositionCount);
        CompleteVectors(out.scales, written.scales, weight.scales, initial.scales, output.m_ScaleCount);
        // Starting at or beyond the float count simply skips the loop. A float the caller has
        // completed must lie before firstFloat, because its weight entry is still below 1 and the
        // default would be added twice.
        for (uint32_t i = firstFloat; i < output.m_FloatCount; ++i)
            if (written.floats[i] != 0 && weight.floats[i] < 1.0f)
                out.floats[i] += (1.0f - weight.floats[i]) * initial.floats[i];
    }
    // Completion and normalisation in one pass: each rotation is loaded once.
    const float4* initialRotations = defaults != nullptr ? defaults->m_QuaternionValues.Get() : nullptr;
    uint32_t i = 0;
    for (; i + 4 <= output.m_QuaternionCount; i += 4)
    {
        const __m128 isWritten = NonZeroBytes(LoadFourBytes(written.quaternions + i));
        // One bit per lane: rotations 0 and 2 written gives 5, and 0xf means all four.
        const int writtenLanes = _mm_movemask_ps(isWritten);
        if (writtenLanes == 0)
            continue;
        RotationLanes q = RotationLanes::Load(out.quaternions + i);
        // The store below writes all four lanes, so unwritten rotations need their old bits put
        // back; normalising them would change values this blend does not own.
        const RotationLanes original = q;
        if (initialRotations != nullptr)
        {
            const __m128 sumWeight = _mm_loadu_ps(weight.quaternions + i);
            // Unwritten lanes are tested too, whatever their weights hold; the final Select
            // discards their result.
            const __m128 incomplete = _mm_cmplt_ps(sumWeight, _mm_set1_ps(1.0f));
            const int incompleteLanes = _mm_movemask_ps(incomplete);
            if (incompleteLanes != 0)
            {
                const RotationLanes sum =
                    AccumulateAcross(q, RotationLanes::Load(initialRotations + i), _mm_sub_ps(_mm_set1_ps(1.0f), sumWeight));
                q = incompleteLanes == 0xf ? sum : Select(incomplete, sum, q);
            }
        }
        q = NormalizeAcross(q);
        (writtenLanes == 0xf ? q : Select(isWritten, q, original)).Store(out.quaternions + i);
    }
    // The rotations after the last full group: of 10, two groups take eight and this loop takes
    // two.
    for (; i < output.m_QuaternionCount; ++i)
    {
        if (written.quaternions[i] == 0)
            continue;
        float4 q = out.quaternions[i];
        if (initialRotations != nullptr && weight.quaternions[i] < 1.0f)
            AccumulateRotation(q, initialRotations[i], 1.0f - weight.quaternions[i]);
        out.quaternions[i] = Normalize(q);
    }
}
}

[[gnu::hot]]
void ValueArrayBlendEnd(ValueArray& output, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults)
{
    BlendEnd(output, mask, weights, defaults, 0);
}

[[gnu::hot]]
void ValueArrayBlendEndFrom(ValueArray& output, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults,
    uint32_t firstFloat)
{
    BlendEnd(output, mask, weights, defaults, firstFloat);
}

[[gnu::hot]]
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float w, bool additive,
    ValueArray& output, ValueArrayMask& outputMask)
{
    const Groups initial(defaults);
    const Groups in(layer);
    const Groups out(output);
    const PerValue<uint8_t> given(layerMask);
    // Named for its sense during a layer pass: non-zero means no layer has written the value. The
    // caller must set the mask that way before the first layer.
    const PerValue<uint8_t> unwritten(outputMask);
    LayerVectors(initial.positions, in.positions, given.positions, w, additive, out.positions, unwritten.positions, output.m_PositionCount);
    LayerVectors(initial.scales, in.scales, given.scales, w, additive, out.scales, unwritten.scales, output.m_ScaleCount);
    LayerQuaternions(initial.quaternions, in.quaternions, given.quaternions, w, additive, out.quaternions, unwritten.quaternions,
        output.m_QuaternionCount);
    LayerFloats(initial.floats, in.floats, given.floats, w, additive, out.floats, unwritten.floats, output.m_FloatCount);
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
    {
        if (given.ints[i] == 0)
            continue;
        const int32_t base = unwritten.ints[i] == 0 ? out.ints[i] : initial.ints[i];
        // Integers cannot be lerped, so the layer wins only above weight 0.5, additive or not. At
        // 0.5 or below the base is stored, and the value still counts as written, so an untouched
        // integer ends up with its default.
        out.ints[i] = w <= 0.5f ? base : in.ints[i];
        unwritten.ints[i] = 0;
    }
}
}

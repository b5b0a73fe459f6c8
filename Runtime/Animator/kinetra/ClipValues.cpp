/*
 * Turns the flat float array of a clip sample into typed value sets, using bindings that give each
 * value its first curve, or -1 for none. One path writes a single clip's values and mask outright.
 * The other adds clips one after another into weighted sums, which defaults then fill up to weight
 * 1. Each group of that blend shares three parallel arrays: sum, weight and written mark; marks
 * must be cleared before the first clip, since a sum is only meaningful once its mark is set. The
 * remaining functions gather a clip's start, stop and reference values and use such sets to make
 * values relative or to close a loop.
 */
#include "Runtime/Animator/kinetra/ClipValues.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/Animator/kinetra/BlendMath.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

namespace kinetra
{
namespace
{
// Per rotation order, the signs A and B of the two product terms of each
// component.
constexpr float4 kEulerSigns[6][2] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
    {{1, 1, 1, 1}, {1, 1, -1, -1}},
    {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}},
    {{1, -1, 1, 1}, {1, 1, -1, 1}},
    {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

// Quaternions are built from half angles, so one factor converts degrees to radians and halves
// them: 90 degrees becomes about 0.785.
constexpr float kHalfRadiansPerDegree = 0.017453292f * 0.5f;

// A vector takes three consecutive curves from `c`, which must not be -1, so callers test for that
// first. The fourth lane has no curve and comes from the caller: 0 for positions and angles, 1 for
// scales.
inline float4 Curves3(const float* v, int32_t c, float w)
{
    return float4{v[c], v[c + 1], v[c + 2], w};
}

inline float4 Curves4(const float* v, int32_t c)
{
    return float4{v[c], v[c + 1], v[c + 2], v[c + 3]};
}

// The object reference a sample names; 0 outside the table.
int32_t ObjectReference(const ClipBindings& bindings, uint32_t entrySize, float sample)
{
    // The range is tested on the float, before the cast below, because converting a NaN, an
    // infinity or a too large float to an unsigned integer is undefined.
    if (!std::isfinite(sample) || !(sample < (float)bindings.m_ObjectReferenceCount) || bindings.m_ObjectReferences == nullptr)
        return 0;
    // Negative samples name entry 0 and fractions are cut off, so 2.9 names entry 2.
    const uint32_t entry = sample > 0.0f ? (uint32_t)sample : 0u;
    // Still needed for an empty table: a sample of -1 passes the float test against a count of 0
    // and then becomes entry 0.
    if (entry >= bindings.m_ObjectReferenceCount)
        return 0;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(bindings.m_ObjectReferences);
    int32_t id;
    // The id is the first four bytes of an entry, and entries lie `entrySize` bytes apart. Copying
    // bytes needs no alignment, and the product is widened to size_t so that it cannot wrap at 32
    // bits.
    std::memcpy(&id, table + (size_t)entry * entrySize, sizeof(id));
    return id;
}

// A vector group of three curves (positions w 0, scales w 1).
void TransferVectors(const float4* defaults, const float* v, const int16_t* curves, float w, uint32_t count, float4* out,
    uint8_t* mask, uint8_t unboundMask)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t c = curves[i];
        // An unbound value is still written, from the defaults, so `out` has no stale entries; the
        // mask alone tells whether such a value counts as animated.
        out[i] = c != -1 ? Curves3(v, c, w) : defaults[i];
        mask[i] = c != -1 ? 1 : unboundMask;
    }
}

// Quaternion curves win over Euler curves when a value has both, and defaults serve only when it
// has neither. The count comes from `out`, so the defaults, the mask and the three binding tables
// must be at least that long.
void TransferQuaternions(const ValueArray& defaults, const float* v, const ClipBindings& bindings, ValueArray& out, uint8_t* mask,
    uint8_t unboundMask)
{
    const float4* initial = defaults.m_QuaternionValues.Get();
    float4* values = out.m_QuaternionValues.Get();
    for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
    {
        const int32_t q = bindings.m_QuaternionCurves[i];
        const int32_t e = bindings.m_EulerCurves[i];
        // Set for both animated cases in advance; only the default branch replaces it with
        // `unboundMask`.
        mask[i] = 1;
        if (q != -1)
            values[i] = Curves4(v, q);
        else if (e != -1)
            values[i] = EulerToQuaternion(Curves3(v, e, 0.0f), bindings.m_RotationOrders[i]);
        else
        {
            values[i] = initial[i];
            mask[i] = unboundMask;
        }
    }
}

// The start, stop and reference rotations of one value; false when the clip
// does not animate it.
bool DeltaRotations(const ValueDelta* d, const float* r, const ClipBindings& bindings, uint32_t i, float4& s, float4& e, float4& f)
{
    // Looks the curves up in the same order as TransferQuaternions, so the collected rotations
    // belong to the curves the sampled value came from.
    const int32_t q = bindings.m_QuaternionCurves[i];
    if (q != -1)
    {
        s = float4{d[q].m_Start, d[q + 1].m_Start, d[q + 2].m_Start, d[q + 3].m_Start};
        e = float4{d[q].m_Stop, d[q + 1].m_Stop, d[q + 2].m_Stop, d[q + 3].m_Stop};
        // Without a reference pose the start rotation stands in for it, here and in the Euler case
        // below.
        f = r != nullptr ? Curves4(r, q) : s;
        return true;
    }
    const int32_t c = bindings.m_EulerCurves[i];
    // The three results are left unset on this path, so a caller must not read them after false.
    if (c == -1)
        return false;
    const int32_t order = bindings.m_RotationOrders[i];
    s = EulerToQuaternion(float4{d[c].m_Start, d[c + 1].m_Start, d[c + 2].m_Start, 0}, order);
    e = EulerToQuaternion(float4{d[c].m_Stop, d[c + 1].m_Stop, d[c + 2].m_Stop, 0}, order);
    f = r != nullptr ? EulerToQuaternion(Curves3(r, c, 0.0f), order) : s;
    return true;
}

// Entries that are masked out or not animated are skipped, not filled: the three output arrays
// keep whatever they held there. The caller has to preset them if those entries are going to be
// read.
void CollectVectors(const ValueDelta* d, const float* r, const int16_t* curves, const uint8_t* mask, uint32_t count, float w,
    float4* s, float4* e, float4* f)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t c = curves[i];
        if (mask[i] == 0 || c == -1)
            continue;
        s[i] = float4{d[c].m_Start, d[c + 1].m_Start, d[c + 2].m_Start, w};
        e[i] = float4{d[c].m_Stop, d[c + 1].m_Stop, d[c + 2].m_Stop, w};
        f[i] = r != nullptr ? Curves3(r, c, w) : s[i];
    }
}
}

// All six orders share the same products of half-angle sines and cosines and differ only in the
// signs. For order 0 and degrees (0, 90, 0), `first` is (0, 0, 0, 0.707) and `second` is (0,
// 0.707, 0, 0), giving the quaternion (0, 0.707, 0, 0.707).
float4 EulerToQuaternion(const float4& degrees, int32_t order)
{
    // An order outside 0 to 5 falls back to order 0 instead of indexing past the table.
    const float4* signs = kEulerSigns[order >= 0 && order < 6 ? order : 0];
    const float4 h = degrees * kHalfRadiansPerDegree;
    const float4 c = {Cos(h.x), Cos(h.y), Cos(h.z), 0.0f};
    const float4 s = {Sin(h.x), Sin(h.y), Sin(h.z), 0.0f};
    const float4 first = float4{c.y, c.y, c.y, c.y} * float4{c.z, s.z, c.x, c.x} * float4{s.x, s.x, s.z, c.z};
    const float4 second = float4{s.y, s.y, s.y, s.y} * float4{c.x, c.x, c.z, s.x} * float4{s.z, c.z, s.x, s.z};
    return signs[0] * first + signs[1] * second;
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

[[gnu::hot]]
void ClipValuesToValueArray(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings,
    uint32_t objectReferenceEntrySize, ValueArray& out, ValueArrayMask& mask, uint8_t unboundMask)
{
    // Loop counts come from `out`, so defaults, mask and bindings must cover at least as many
    // values in each group. The curve indices are not checked here and must lie inside the sample
    // array.
    const float* v = output.values;
    TransferVectors(defaults.m_PositionValues.Get(), v, bindings.m_PositionCurves, 0.0f, out.m_PositionCount,
        out.m_PositionValues.Get(), mask.m_PositionValues.Get(), unboundMask);
    TransferQuaternions(defaults, v, bindings, out, mask.m_QuaternionValues.Get(), unboundMask);
    TransferVectors(defaults.m_ScaleValues.Get(), v, bindings.m_ScaleCurves, 1.0f, out.m_ScaleCount, out.m_ScaleValues.Get(),
        mask.m_ScaleValues.Get(), unboundMask);
    float* floats = out.m_FloatValues.Get();
    uint8_t* floatMask = mask.m_FloatValues.Get();
    for (uint32_t i = 0; i < out.m_FloatCount; ++i)
    {
        const int32_t c = bindings.m_FloatCurves[i];
        floats[i] = c != -1 ? v[c] : defaults.m_FloatValues.Get()[i];
        floatMask[i] = c != -1 ? 1 : unboundMask;
    }
    int32_t* ints = out.m_IntValues.Get();
    uint8_t* intMask = mask.m_IntValues.Get();
    for (uint32_t i = 0; i < out.m_IntCount; ++i)
    {
        const int32_t c = bindings.m_IntCurves[i];
        // The curve holds a position in the object reference table, not the integer itself,
        // whereas the default is already the final integer.
        ints[i] = c != -1 ? ObjectReference(bindings, objectReferenceEntrySize, v[c]) : defaults.m_IntValues.Get()[i];
        intMask[i] = c != -1 ? 1 : unboundMask;
    }
}

namespace
{
// Adds `w` times each value to its sum and `w` to its weight, without dividing. The sums stay
// partial until the completion pass that follows the last clip.
[[gnu::hot]]
void BlendVectorCurves(const float4* defaults, const float* v, const int16_t* curves, float fourth, uint32_t count, uint8_t unboundMask,
    float w, float4* out, float* weights, uint8_t* written)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t c = curves[i];
        // With `unboundMask` 0 a clip leaves the values it does not animate entirely alone, so
        // their weight does not grow and their mark stays as it was. With any other mask the clip
        // contributes its own defaults at full `w`.
        if (c == -1 && unboundMask == 0)
            continue;
        const float4 in = c != -1 ? Curves3(v, c, fourth) : defaults[i];
        // Has to precede the additions: before a value's first write of this blend, its sum and
        // weight may still hold numbers from an earlier one.
        StartBlendSum(out[i], weights[i], written[i], float4{0, 0, 0, 0}, 0.0f);
        weights[i] += w;
        out[i] = out[i] + in * w;
    }
}

// The sums one blend adds into, each group's pointer and count read once:
// a mixer's clips add into the same sums one after another.
struct BlendSums
{
    // Only the groups that hold values are looked up: most sets hold
    // floats alone.
    [[gnu::always_inline]] BlendSums(ValueArray& out, ValueArrayWeight& weights, ValueArrayMask& mask)
        : positionCount(out.m_PositionCount), scaleCount(out.m_ScaleCount), quaternionCount(out.m_QuaternionCount),
          floatCount(out.m_FloatCount), intCount(out.m_IntCount)
    {
        // A group without values keeps its pointers null, so code using these sums must test the
        // count, or loop over it, before touching them.
        if (positionCount != 0)
        {
            positions = out.m_PositionValues.Get();
            positionWeights = weights.m_PositionValues.Get();
            positionWritten = mask.m_PositionValues.Get();
        }
        if (scaleCount != 0)
        {
            scales = out.m_ScaleValues.Get();
            scaleWeights = weights.m_ScaleValues.Get();
            scaleWritten = mask.m_ScaleValues.Get();
        }
        if (quaternionCount != 0)
        {
            rotations = out.m_QuaternionValues.Get();
            rotationWeights = weights.m_QuaternionValues.Get();
            rotationWritten = mask.m_QuaternionValues.Get();
        }
        if (floatCount != 0)
        {
            floats = out.m_FloatValues.Get();
            floatWeights = weights.m_FloatValues.Get();
            floatWritten = mask.m_FloatValues.Get();
        }
        if (intCount != 0)
        {
            ints = out.m_IntValues.Get();
            intWeights = weights.m_IntValues.Get();
            intWritten = mask.m_IntValues.Get();
        }
    }
    // The OR is 0 only if all four counts are 0. A set with no values whatsoever also answers
    // true.
    bool FloatsOnly() const { return (positionCount | scaleCount | quaternionCount | intCount) == 0; }
    // Every value unwritten: the mask bytes of each group cleared (with
    // `kFloatsOnly`, of a set that holds floats alone).
    template<bool kFloatsOnly>
    [[gnu::always_inline]] void ClearWritten() const
    {
        ClearBytes(floatWritten, floatCount);
        if (kFloatsOnly)
            return;
        ClearBytes(positionWritten, positionCount);
        ClearBytes(scaleWritten, scaleCount);
        ClearBytes(rotationWritten, quaternionCount);
        ClearBytes(intWritten, intCount);
    }
    // Eight bytes at a time, the last eight overlapping what came before:
    // no call and no byte loop for the usual short groups.
    [[gnu::always_inline]] static void ClearBytes(uint8_t* bytes, uint32_t count)
    {
        const uint64_t zero = 0;
        if (count >= 8)
        {
            // For 13 bytes the loop clears 0 to 7 and the last store clears 5 to 12. For exactly 8
            // the loop does not run and the last store covers everything; the strict comparison
            // leaves the final eight to it.
            for (uint32_t i = 0; i + 8 < count; i += 8)
                memcpy(bytes + i, &zero, sizeof(zero));
            memcpy(bytes + count - 8, &zero, sizeof(zero));
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = 0;
    }
    uint32_t positionCount, scaleCount, quaternionCount, floatCount, intCount;
    float4* positions = nullptr;
    float4* scales = nullptr;
    float4* rotations = nullptr;
    float* floats = nullptr;
    int32_t* ints = nullptr;
    float* positionWeights = nullptr;
    float* scaleWeights = nullptr;
    float* rotationWeights = nullptr;
    float* floatWeights = nullptr;
    // Unlike the other weights this is no sum but the largest single weight seen so far, because
    // object references cannot be mixed.
    float* intWeights = nullptr;
    // A mark of 0 means that the value's sum and weight are stale and must be started again before
    // they are added to.
    uint8_t* positionWritten = nullptr;
    uint8_t* scaleWritten = nullptr;
    uint8_t* rotationWritten = nullptr;
    uint8_t* floatWritten = nullptr;
    uint8_t* intWritten = nullptr;
};

// One clip's samples `v` added at weight `w` into the sums. With `kFirst`
// (the blend's first clip, the marks just cleared) the vector loop starts
// its sums at 0 without reading them. With `kComplete` (the blend's last
// clip) each float the vector loop adds is also completed there as
// ValueArrayBlendEnd completes it from `completion`: answers how many
// leading floats that loop completed.
template<bool kFirst, bool kComplete, bool kFloatsOnly = false>
[[gnu::always_inline]] inline uint32_t AddClipValues(const BlendSums& sums, const ValueArray& defaults, const float* v, const ClipBindings& bindings,
    uint32_t objectReferenceEntrySize, uint8_t unboundMask, float w, const float* completion)
{
    // Many value sets hold no positions or scales: no call for those.
    if (!kFloatsOnly && sums.positionCount != 0)
        BlendVectorCurves(defaults.m_PositionValues.Get(), v, bindings.m_PositionCurves, 0.0f, sums.positionCount, unboundMask, w,
            sums.positions, sums.positionWeights, sums.positionWritten);
    if (!kFloatsOnly && sums.scaleCount != 0)
        BlendVectorCurves(defaults.m_ScaleValues.Get(), v, bindings.m_ScaleCurves, 1.0f, sums.scaleCount, unboundMask, w, sums.scales,
            sums.scaleWeights, sums.scaleWritten);
    // A constant 0 when only floats exist, which lets the compiler drop the whole rotation loop
    // from that instantiation.
    const uint32_t quaternionCount = kFloatsOnly ? 0 : sums.quaternionCount;
    if (quaternionCount != 0)
    {
        const float4* initial = defaults.m_QuaternionValues.Get();
        float4* rotations = sums.rotations;
        float* rotationWeights = sums.rotationWeights;
        uint8_t* rotationWritten = sums.rotationWritten;
        for (uint32_t i = 0; i < quaternionCount; ++i)
        {
            const int32_t q = bindings.m_QuaternionCurves[i];
            const int32_t e = bindings.m_EulerCurves[i];
            if (q == -1 && e == -1 && unboundMask == 0)
                continue;
            // Euler angles are converted before weighting, so rotations are blended as quaternions
            // whichever kind of curve each clip uses.
            const float4 in = q != -1 ? Curves4(v, q) : e != -1 ? EulerToQuaternion(Curves3(v, e, 0.0f), bindings.m_RotationOrders[i]) : initial[i];
            StartBlendSum(rotations[i], rotationWeights[i], rotationWritten[i], float4{0, 0, 0, 0}, 0.0f);
            rotationWeights[i] += w;
            AccumulateRotation(rotations[i], in, w);
        }
    }
    const uint32_t floatCount = sums.floatCount;
    const int16_t* floatCurves = bindings.m_FloatCurves;
    const float* floatDefaults = defaults.m_FloatValues.Get();
    float* floats = sums.floats;
    float* floatWeights = sums.floatWeights;
    uint8_t* floatWritten = sums.floatWritten;
    // Four floats at once while all four are animated: the sums of values
    // not yet written start at 0 through a lane mask, in the order and with
    // the operations of the loop below, so the results are its own.
    uint32_t i = 0;
    const __m128 weight4 = _mm_set1_ps(w);
    const __m128i unbound = _mm_set1_epi16(-1);
    for (; i + 4 <= floatCount; i += 4)
    {
        const __m128i curves4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(floatCurves + i));
        // The load fills only the low eight bytes, hence the 0xff. A single unbound curve ends the
        // vector loop for good: if float 6 is unbound, floats 0 to 3 are done here and everything
        // from 4 on goes through the loop below.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(curves4, unbound)) & 0xff) != 0)
            break;
        // The four curves need not be neighbours in the sample, so each is fetched through its own
        // index.
        const __m128 in = _mm_setr_ps(v[floatCurves[i]], v[floatCurves[i + 1]], v[floatCurves[i + 2]], v[floatCurves[i + 3]]);
        __m128 sumWeight;
        __m128 sum;
        if constexpr (kFirst)
        {
            // Adding to zero is not redundant: it turns a product of -0.0 into +0.0, just as the
            // scalar loop does by starting its sums at 0.
            sumWeight = _mm_add_ps(_mm_setzero_ps(), weight4);
            sum = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(in, weight4));
        }
        else
        {
            int32_t writtenBytes;
            memcpy(&writtenBytes, floatWritten + i, sizeof(writtenBytes));
            const __m128i zero = _mm_setzero_si128();
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(writtenBytes), zero), zero);
            // The four mark bytes are widened to one 32-bit lane each and turned into masks: marks
            // 1, 0, 1, 1 keep the old sums of lanes 0, 2 and 3, while lane 1 starts from 0.
            const __m128 kept = _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(wide, zero), _mm_set1_epi32(-1)));
            sumWeight = _mm_add_ps(_mm_and_ps(kept, _mm_loadu_ps(floatWeights + i)), weight4);
            sum = _mm_add_ps(_mm_and_ps(kept, _mm_loadu_ps(floats + i)), _mm_mul_ps(in, weight4));
        }
        if constexpr (kComplete)
        {
            // Every lane is written now: those of weight below 1 take the
            // rest from the defaults, with the completion's own operations.
            const __m128 one = _mm_set1_ps(1.0f);
            // A sum of 3 at weight 0.75 with a default of 8 becomes 3 + 0.25 * 8 = 5. Lanes with a
            // weight of 1 or more keep their sum as it is.
            const __m128 incomplete = _mm_cmplt_ps(sumWeight, one);
            const __m128 completed = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(one, sumWeight), _mm_loadu_ps(completion + i)));
            sum = _mm_or_ps(_mm_and_ps(incomplete, completed), _mm_andnot_ps(incomplete, sum));
        }
        // The weight is stored as summed, even for completed lanes. A later completion pass must
        // therefore skip those floats, or it would add the missing share a second time.
        _mm_storeu_ps(floatWeights + i, sumWeight);
        _mm_storeu_ps(floats + i, sum);
        const int32_t allWritten = 0x01010101;
        memcpy(floatWritten + i, &allWritten, sizeof(allWritten));
    }
    // Floats from here on are only added, never completed, even with `kComplete`, so this index is
    // where the end pass has to take over.
    const uint32_t completed = i;
    for (; i < floatCount; ++i)
    {
        const int32_t c = floatCurves[i];
        if (c == -1 && unboundMask == 0)
            continue;
        const float in = c != -1 ? v[c] : floatDefaults[i];
        // The scalar form of starting a sum; the vector loop gets the same effect with its lane
        // mask.
        if (floatWritten[i] == 0)
        {
            floats[i] = 0.0f;
            floatWeights[i] = 0.0f;
            floatWritten[i] = 1;
        }
        floatWeights[i] += w;
        floats[i] += in * w;
    }
    const uint32_t intCount = kFloatsOnly ? 0 : sums.intCount;
    int32_t* ints = sums.ints;
    float* intWeights = sums.intWeights;
    uint8_t* intWritten = sums.intWritten;
    for (uint32_t i = 0; i < intCount; ++i)
    {
        const int32_t c = bindings.m_IntCurves[i];
        if (c == -1 && unboundMask == 0)
            continue;
        const int32_t in = c != -1 ? ObjectReference(bindings, objectReferenceEntrySize, v[c]) : defaults.m_IntValues.Get()[i];
        // Starting at -1 lets even a clip of weight 0 supply the reference. With weights 0.3, 0.5
        // and 0.5 the second clip wins, since a tie keeps the earlier one.
        StartBlendSum(ints[i], intWeights[i], intWritten[i], 0, -1.0f);
        if (intWeights[i] < w)
        {
            intWeights[i] = w;
            ints[i] = in;
        }
    }
    return completed;
}
// The marks cleared, then every source sampled and added in turn (`count`
// at least 1): the first clip starts the sums, the last completes the
// floats it adds four at a time when `completion` is given. Answers how
// many leading floats are completed. With `kFloatsOnly` the set holds
// floats alone.
template<bool kFloatsOnly>
[[gnu::always_inline]] inline uint32_t AddClips(const BlendSums& sums, const ClipBlendSource* sources, uint32_t count,
    uint32_t objectReferenceEntrySize, const float* completion)
{
    // Must come before the first clip is added: the first clip's vector loop ignores the marks,
    // but every other loop reads them to decide whether a sum is to be started.
    sums.ClearWritten<kFloatsOnly>();
    // The first clip starts the sums, the last completes the floats it
    // adds four at a time; the rest are completed after it.
    const bool complete = completion != nullptr;
    uint32_t completed = 0;
    const ClipBlendSource& first = sources[0];
    // Each clip's samples are added before the next clip is sampled, so only one set of samples
    // has to be valid at a time.
    SampleClip(*first.clip, first.time, *first.memory, *first.samples);
    // A lone clip is first and last at once, so a single call both starts the sums and completes
    // them.
    if (count == 1)
    {
        if (complete)
            completed = AddClipValues<true, true, kFloatsOnly>(sums, *first.defaults, first.samples->values, *first.bindings,
                objectReferenceEntrySize, first.unboundMask, first.weight, completion);
        else
            AddClipValues<true, false, kFloatsOnly>(sums, *first.defaults, first.samples->values, *first.bindings,
                objectReferenceEntrySize, first.unboundMask, first.weight, completion);
        return completed;
    }
    AddClipValues<true, false, kFloatsOnly>(sums, *first.defaults, first.samples->values, *first.bindings,
        objectReferenceEntrySize, first.unboundMask, first.weight, completion);
    // The bound leaves the last source out: with four sources this handles 1 and 2, with two it
    // does nothing.
    for (uint32_t i = 1; i + 1 < count; ++i)
    {
        const ClipBlendSource& source = sources[i];
        SampleClip(*source.clip, source.time, *source.memory, *source.samples);
        AddClipValues<false, false, kFloatsOnly>(sums, *source.defaults, source.samples->values, *source.bindings,
            objectReferenceEntrySize, source.unboundMask, source.weight, completion);
    }
    const ClipBlendSource& last = sources[count - 1];
    SampleClip(*last.clip, last.time, *last.memory, *last.samples);
    // Only the last clip may complete: defaults filled in earlier would already bring a sum up to
    // full weight, and later clips would then be added on top.
    if (complete)
        completed = AddClipValues<false, true, kFloatsOnly>(sums, *last.defaults, last.samples->values, *last.bindings,
            objectReferenceEntrySize, last.unboundMask, last.weight, completion);
    else
        AddClipValues<false, false, kFloatsOnly>(sums, *last.defaults, last.samples->values, *last.bindings,
            objectReferenceEntrySize, last.unboundMask, last.weight, completion);
    return completed;
}
}

// The caller clears the marks before its first clip and completes the sums after its last one. The
// sums here are never assumed fresh, so calls may follow one another in any number.
[[gnu::hot]]
void ClipValuesBlend(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings, uint32_t objectReferenceEntrySize,
    uint8_t unboundMask, float w, ValueArray& out, ValueArrayWeight& weights, ValueArrayMask& mask)
{
    // One clip alone: the same additions a mixer's clips make in
    // ClipValuesBlendAll, without the clearing or the completion.
    const BlendSums sums(out, weights, mask);
    AddClipValues<false, false>(sums, defaults, output.values, bindings, objectReferenceEntrySize, unboundMask, w, nullptr);
}

[[gnu::hot]]
void ClipValuesBlendAll(const ClipBlendSource* sources, uint32_t count, uint32_t objectReferenceEntrySize, const ValueArray* blendDefaults,
    ValueArray& out, ValueArrayWeight& weights, ValueArrayMask& mask)
{
    const BlendSums sums(out, weights, mask);
    // AddClips reads the first source unconditionally, so an empty blend must be handled here: all
    // marks are cleared and the end pass alone settles the values.
    if (count == 0)
    {
        sums.ClearWritten<false>();
        return ValueArrayBlendEnd(out, mask, weights, blendDefaults);
    }
    // Without defaults or floats `completion` stays null, no float is completed during the
    // additions, and `completed` is 0, so the end pass below starts at the first float.
    const bool complete = blendDefaults != nullptr && sums.floatCount != 0;
    const float* completion = complete ? blendDefaults->m_FloatValues.Get() : nullptr;
    // The choice is made once per blend rather than per clip. With ten floats, all animated by the
    // last clip, eight are completed while adding and the end pass takes over at float 8.
    const uint32_t completed = sums.FloatsOnly() ? AddClips<true>(sums, sources, count, objectReferenceEntrySize, completion)
                                                 : AddClips<false>(sums, sources, count, objectReferenceEntrySize, completion);
    // Sets of floats alone that the last clip completed have nothing left.
    if (sums.positionCount != 0 || sums.scaleCount != 0 || sums.quaternionCount != 0 || completed < sums.floatCount)
        ValueArrayBlendEndFrom(out, mask, weights, blendDefaults, completed);
}

// Fills start, stop and reference only where the mask is set and the clip has curves; everything
// else keeps its earlier contents. Integer values are not collected, as there is nothing to
// subtract or interpolate for an object reference.
void CollectClipDeltaValues(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& mask,
    ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    // A clip without start and stop values has nothing to collect.
    if (constant.m_ValueArrayDelta.size() < GetClipCurveCount(constant) || constant.m_ValueArrayDelta.size() == 0)
        return;
    // The size test above guarantees one start and stop pair per curve, so any bound index below
    // the curve count can be read.
    const ValueDelta* d = constant.m_ValueArrayDelta.begin();
    // May be null, in which case the start values serve as the reference throughout.
    const float* r = constant.m_ValueArrayReferencePose.begin();
    CollectVectors(d, r, bindings.m_PositionCurves, mask.m_PositionValues.Get(), start.m_PositionCount, 0.0f,
        start.m_PositionValues.Get(), stop.m_PositionValues.Get(), reference.m_PositionValues.Get());
    CollectVectors(d, r, bindings.m_ScaleCurves, mask.m_ScaleValues.Get(), start.m_ScaleCount, 1.0f, start.m_ScaleValues.Get(),
        stop.m_ScaleValues.Get(), reference.m_ScaleValues.Get());
    const uint8_t* quaternionMask = mask.m_QuaternionValues.Get();
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
        if (quaternionMask[i] != 0)
        {
            float4 s, e, f;
            // The mask can be set for a value this clip does not animate, for instance through a
            // nonzero `unboundMask`; its entries then stay untouched.
            if (!DeltaRotations(d, r, bindings, i, s, e, f))
                continue;
            start.m_QuaternionValues.Get()[i] = s;
            stop.m_QuaternionValues.Get()[i] = e;
            reference.m_QuaternionValues.Get()[i] = f;
        }
    const uint8_t* floatMask = mask.m_FloatValues.Get();
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
    {
        const int32_t c = bindings.m_FloatCurves[i];
        if (floatMask[i] == 0 || c == -1)
            continue;
        start.m_FloatValues.Get()[i] = d[c].m_Start;
        stop.m_FloatValues.Get()[i] = d[c].m_Stop;
        reference.m_FloatValues.Get()[i] = r != nullptr ? r[c] : d[c].m_Start;
    }
}

// Replaces each masked value by its difference from the reference, in place, so calling it twice
// would subtract twice. Scales are subtracted as well, not divided: 1.5 against a reference of 1
// leaves 0.5. Integers are not changed.
void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        if (mask.m_PositionValues.Get()[i] != 0)
            values.m_PositionValues.Get()[i] = values.m_PositionValues.Get()[i] - reference.m_PositionValues.Get()[i];
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues.Get()[i] != 0)
        {
            float4& q = values.m_QuaternionValues.Get()[i];
            // The difference is the rotation that follows the reference: for unit quaternions,
            // reference times result gives the old value again. The order of the factors matters,
            // and normalising removes rounding drift.
            q = Normalize(QuatMul(QuatConj(reference.m_QuaternionValues.Get()[i]), q));
        }
    for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
        if (mask.m_ScaleValues.Get()[i] != 0)
            values.m_ScaleValues.Get()[i] = values.m_ScaleValues.Get()[i] - reference.m_ScaleValues.Get()[i];
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (mask.m_FloatValues.Get()[i] != 0)
            values.m_FloatValues.Get()[i] -= reference.m_FloatValues.Get()[i];
}

// Adds the share `t` of the gap from stop to start, so that the end of a loop meets its beginning.
// With start 2 and stop 10, a value of 6 at `t` 0.5 becomes 6 - 4 = 2, and the final 10 at `t` 1
// also becomes 2.
void ApplyLoopBlendValues(const ValueArray& start, const ValueArray& stop, ValueArray& values, float t, const ValueArrayMask& mask)
{
    const float4* s = start.m_PositionValues.Get();
    const float4* e = stop.m_PositionValues.Get();
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        if (mask.m_PositionValues.Get()[i] != 0)
            values.m_PositionValues.Get()[i] = values.m_PositionValues.Get()[i] + (s[i] - e[i]) * t;
    // The same two pointers are reused for each group and must be set again before each loop. For
    // collected scales the fourth lanes are both 1, so their difference leaves the value's own
    // unchanged.
    s = start.m_ScaleValues.Get();
    e = stop.m_ScaleValues.Get();
    for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
        if (mask.m_ScaleValues.Get()[i] != 0)
            values.m_ScaleValues.Get()[i] = values.m_ScaleValues.Get()[i] + (s[i] - e[i]) * t;
    s = start.m_QuaternionValues.Get();
    e = stop.m_QuaternionValues.Get();
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues.Get()[i] != 0)
        {
            float4& q = values.m_QuaternionValues.Get()[i];
            // The gap is the rotation from stop to start, applied on the right: a value equal to
            // the stop rotation, given the whole gap, lands on the start rotation. This matches
            // the factor order used when subtracting the reference.
            q = Normalize(QuatMul(q, QuatWeight(QuatMul(QuatConj(e[i]), s[i]), t)));
        }
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (mask.m_FloatValues.Get()[i] != 0)
            values.m_FloatValues.Get()[i] += t * (start.m_FloatValues.Get()[i] - stop.m_FloatValues.Get()[i]);
}
}

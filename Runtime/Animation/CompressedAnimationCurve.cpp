/*
 * Packs a rotation curve into three bit vectors (times, values, slopes) and rebuilds it from them.
 * All three follow key order, so entry i of one belongs with entry i of the others. The slope
 * count also serves as a format flag: four floats per key mean that in and out slopes are equal,
 * eight that the out slopes follow after all the in slopes. Decode checks the counts against each
 * other and against the stored data before it sizes a buffer from them.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
typedef AnimationCurveTpl<Quaternionf>::KeyframeContainer QuaternionKeys;

const int kSlopeBitSize = 6;
// DecodeTimes multiplies by 0.01, the inverse of this, so the two must change together.
const float kTimeSteps = 100.0f;

// Truncation toward zero without the undefined conversions of NaN and of
// values beyond 32 bits.
uint32_t TruncateToUInt32(float value)
{
    // Negated so that NaN, which fails the comparison, returns 0 as well.
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return (uint32_t)value;
}

bool SlopesAreSymmetric(const QuaternionKeys& keys)
{
    for (const auto& key : keys)
        if (key.inSlope != key.outSlope)
            return false;
    return true;
}

void AppendComponents(std::vector<float>& items, const Quaternionf& q)
{
    for (int c = 0; c < 4; ++c)
        items.push_back(q[c]);
}

Quaternionf QuaternionAt(const std::vector<float>& items, size_t first)
{
    return Quaternionf(items[first], items[first + 1], items[first + 2], items[first + 3]);
}
}

void CompressedAnimationCurve::EncodeTimes(const QuaternionKeys& keys)
{
    // Starting from zero means only negative times shift the curve; a first key at 0.5 s is still
    // stored as 50 steps.
    float base = 0.0f;
    for (const auto& key : keys)
        base = std::min(base, key.time);
    std::vector<uint32_t> items;
    items.reserve(keys.size());
    uint32_t previous = 0;
    for (const auto& key : keys)
    {
        const uint32_t steps = TruncateToUInt32((key.time - base) * kTimeSteps);
        // Times 0, 0.5 and 1.25 give steps 0, 50 and 125, stored as 0, 50 and 75. If a step is
        // smaller than the one before, the unsigned difference wraps, and the wrapping sum in
        // DecodeTimes undoes it.
        items.push_back(steps - previous);
        previous = steps;
    }
    m_Times.PackUInts(items.data(), (uint32_t)items.size());
}

void CompressedAnimationCurve::DecodeTimes(QuaternionKeys& keys) const
{
    std::vector<uint32_t> items(m_Times.m_NumItems);
    m_Times.UnpackUInts(items.data());
    uint32_t steps = 0;
    for (size_t i = 0; i < items.size() && i < keys.size(); ++i)
    {
        steps += items[i];
        // Multiplied in double because a float cannot hold every 32-bit step count exactly.
        keys[i].time = (float)((double)steps * 0.01);
    }
}

void CompressedAnimationCurve::Encode(const QuaternionCurve& source)
{
    const QuaternionKeys& keys = source.curve.GetKeys();
    EncodeTimes(keys);

    std::vector<Quaternionf> values;
    values.reserve(keys.size());
    for (const auto& key : keys)
        values.push_back(key.value);
    m_Values.PackUnitQuaternions(values.data(), (uint32_t)values.size());

    std::vector<float> slopes;
    slopes.reserve(keys.size() * 8);
    for (const auto& key : keys)
        AppendComponents(slopes, key.inSlope);
    // Three keys give 12 floats when the slopes are symmetric and 24 otherwise; Decode tells the
    // cases apart by that count alone.
    if (!SlopesAreSymmetric(keys))
        for (const auto& key : keys)
            AppendComponents(slopes, key.outSlope);
    m_Slopes.QuantizeFloats(slopes.data(), (uint32_t)slopes.size(), kSlopeBitSize);

    m_PreInfinity = source.curve.GetPreInfinity();
    m_PostInfinity = source.curve.GetPostInfinity();
    m_Path = source.path;
}

bool CompressedAnimationCurve::IsWellFormed() const
{
    const uint64_t keyCount = m_Times.m_NumItems;
    const uint64_t slopeCount = m_Slopes.m_NumItems;
    // The counts are widened to 64 bits so that the products cannot wrap. A curve without keys
    // passes the count checks with zero slopes.
    return m_Values.m_NumItems == keyCount && (slopeCount == keyCount * 4 || slopeCount == keyCount * 8) &&
        m_Times.HoldsItems(m_Times.m_BitSize) && m_Values.HoldsItems(32) && m_Slopes.HoldsItems(m_Slopes.m_BitSize);
}

void CompressedAnimationCurve::Decode(QuaternionCurve& target) const
{
    // Path and infinity modes are set before the check, so a damaged curve keeps them and loses
    // only its keys.
    target.path = m_Path;
    target.curve.SetPreInfinity(m_PreInfinity);
    target.curve.SetPostInfinity(m_PostInfinity);
    if (!IsWellFormed())
    {
        // The value data bound every count checked above, so nothing sized by
        // the stored counts is allocated before this point.
        target.curve.Assign(nullptr, nullptr);
        LogError(FormatString("The compressed rotation curve of path \"%s\" is damaged and is read without keys.",
            m_Path.c_str()));
        return;
    }

    const uint32_t keyCount = m_Times.m_NumItems;
    QuaternionKeys keys(keyCount);
    DecodeTimes(keys);

    std::vector<Quaternionf> values(keyCount);
    m_Values.UnpackUnitQuaternions(values.data());
    std::vector<float> slopes(m_Slopes.m_NumItems);
    m_Slopes.DequantizeFloats(slopes.data());
    const bool separateOutSlopes = slopes.size() == (size_t)keyCount * 8;
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        keys[i].value = values[i];
        keys[i].inSlope = QuaternionAt(slopes, (size_t)i * 4);
        // With three keys, key 1 reads its in slope from float 4 and its out slope from float (3 +
        // 1) * 4 = 16.
        keys[i].outSlope = separateOutSlopes ? QuaternionAt(slopes, ((size_t)keyCount + i) * 4) : keys[i].inSlope;
    }
    target.curve.Assign(keys.data(), keys.data() + keys.size());
    target.curve.InvalidateCache();
}

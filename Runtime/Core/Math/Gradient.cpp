/*
 * Samples a gradient whose colour and alpha keys have separate times, and bakes it into a table
 * with one entry per distinct key time. Evaluate looks up the segment around a time once for
 * colour and once for alpha, then blends bytes with an integer weight. Build merges both time
 * lists, sorts them and calls Evaluate at each time, so a baked entry equals direct sampling
 * there. Sampling and baking clamp the counts themselves, so they do not depend on RepairKeyCounts
 * having run.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <utility>

namespace
{
// Counts from unchecked data are kept within the slots.
int ClampCount(uint8_t count)
{
    return std::min<int>(count, kGradientMaxNumKeys);
}

// Segment i (0 <= i <= count - 2) and weight w (0..256) of `time` among
// `count` (>= 2) key times. Unsorted times still give an index and weight in range.
void FindSegment(const uint16_t* times, int count, uint16_t time, int& segment, int& weight)
{
    // Times before the first key or after the last are pulled onto that key, so the end colours
    // extend outwards.
    int t = std::max<int>(time, times[0]);
    t = std::min<int>(t, times[count - 1]);
    int i = 0;
    // A time equal to an inner key stops in the segment that ends there, with weight 256, not in
    // the one that starts there.
    while (i < count - 2 && !(t <= times[i + 1]))
        ++i;
    // Two keys at the same time would give a span of 0 and a division by zero.
    int span = std::max(1, times[i + 1] - times[i]);
    int offset = std::clamp(t - times[i], 0, span);
    // The largest offset, 65535, times 65536 still fits in 32 bits. With keys at 0 and 65535, time
    // 32768 gives f = 32768 and weight 128; only offset == span reaches 256.
    uint32_t f = (static_cast<uint32_t>(offset) * 65536u) / static_cast<uint32_t>(span);
    segment = i;
    weight = static_cast<int>(f >> 8);
}

inline uint8_t BlendByte(uint8_t from, uint8_t to, int weight)
{
    // Weight 256 gives exactly `to`. The shift rounds down for falling values too: 255 to 0 at
    // weight 128 is 255 - 128 = 127.
    return static_cast<uint8_t>(from + (((to - from) * weight) >> 8));
}
} // namespace

Gradient::Gradient()
{
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        m_Keys[i] = i < 2 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void Gradient::RepairKeyCounts()
{
    // More keys than slots would make sampling and Build read past them.
    m_NumColorKeys = static_cast<uint8_t>(ClampCount(m_NumColorKeys));
    m_NumAlphaKeys = static_cast<uint8_t>(ClampCount(m_NumAlphaKeys));
    if (m_NumColorKeys <= 1)
    {
        m_NumColorKeys = 2;
        // Only r, g and b are copied, because the a byte of slot 1 belongs to alpha key 1.
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
    }
    if (m_NumAlphaKeys <= 1)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
    }
}

ColorRGBA32 Gradient::Evaluate(uint16_t time) const
{
    const int colorCount = ClampCount(m_NumColorKeys);
    const int alphaCount = ClampCount(m_NumAlphaKeys);
    ColorRGBA32 result(255, 255, 255, 255);
    if (colorCount >= 2)
    {
        int i, w;
        FindSegment(m_ColorTimes, colorCount, time, i, w);
        // This also writes the alpha byte with the colour weight; the alpha pass below replaces it
        // when there are at least two alpha keys.
        for (int c = 0; c < 4; ++c)
            result[c] = BlendByte(m_Keys[i][c], m_Keys[i + 1][c], w);
    }
    if (alphaCount >= 2)
    {
        int i, w;
        FindSegment(m_AlphaTimes, alphaCount, time, i, w);
        result.a = BlendByte(m_Keys[i].a, m_Keys[i + 1].a, w);
    }
    return result;
}

void OptimizedGradient::Build(const Gradient& gradient, OptimizedGradient& out)
{
    const int colorCount = ClampCount(gradient.m_NumColorKeys);
    const int alphaCount = ClampCount(gradient.m_NumAlphaKeys);
    // Room for eight colour times plus eight alpha times, the most the clamped counts allow.
    uint32_t times[16];
    int count = 0;
    for (int i = 0; i < colorCount; ++i)
        times[count++] = gradient.m_ColorTimes[i];
    for (int i = 0; i < alphaCount; ++i)
        times[count++] = gradient.m_AlphaTimes[i];

    // Each later duplicate is replaced by the last element.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count;)
        {
            // j stays put after a replacement, since the element moved in has not been compared
            // yet. Times 0, 65535, 0, 65535 shrink to 0, 65535.
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    // Exchange sort, stepping back after a swap.
    for (int i = 1; i < count;)
    {
        if (times[i - 1] > times[i])
        {
            std::swap(times[i - 1], times[i]);
            if (i > 1)
                --i;
        }
        else
            ++i;
    }

    for (int i = 0; i < count; ++i)
    {
        float t = static_cast<float>(times[i]) / 65535.0f;
        uint32_t tau;
        if (t < 0.0f)
            tau = 0;
        else if (t > 1.0f)
            tau = 65535;
        else
            tau = static_cast<uint32_t>(t * 65535.0f + 0.5f);
        ColorRGBA32 c = gradient.Evaluate(static_cast<uint16_t>(tau));
        out.colors[i] = c.r | (c.g << 8) | (c.b << 16) | (static_cast<uint32_t>(c.a) << 24);
        out.times[i] = times[i];
        // Entry 0 has no predecessor, so its rcp is left unwritten. A gap of 32768 gives 512 + 1 =
        // 513.
        if (i >= 1)
            out.rcp[i] = 16777216u / std::max<uint32_t>(1u, times[i] - times[i - 1]) + 1u;
    }
    out.count = static_cast<uint32_t>(count);
}

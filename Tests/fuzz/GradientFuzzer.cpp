// A gradient read from a file may hold any counts and unsorted times.
// Sampling and building the optimised form must stay inside the key slots,
// before and after the key-count repair.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Gradient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t kFieldBytes = 66;   // keys, times and the two counts
    if (size < kFieldBytes)
        return 0;
    Gradient gradient;
    memcpy(&gradient, data, kFieldBytes);

    uint32_t sink = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t i = kFieldBytes; i + 1 < size; i += 2)
        {
            uint16_t t;
            memcpy(&t, data + i, 2);
            sink += gradient.Evaluate(t).GetUInt32();
        }
        sink += gradient.Evaluate(0).GetUInt32() + gradient.Evaluate(65535).GetUInt32();
        OptimizedGradient optimized;
        OptimizedGradient::Build(gradient, optimized);
        if (optimized.count > 16)
            __builtin_trap();
        for (uint32_t i = 0; i < optimized.count; ++i)
            sink += optimized.colors[i];
        gradient.RepairKeyCounts();
        if (gradient.m_NumColorKeys < 2 || gradient.m_NumColorKeys > 8 || gradient.m_NumAlphaKeys < 2 || gradient.m_NumAlphaKeys > 8)
            __builtin_trap();
    }
    volatile uint32_t keep = sink;
    (void)keep;
    return 0;
}

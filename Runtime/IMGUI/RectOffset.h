#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// Four distances inward from a rectangle's edges: a GUI style's border,
// margin, padding and overflow, and the record behind a script RectOffset.
struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};
static_assert(sizeof(RectOffset) == 16, "the script side's record is four int32");

template<>
struct SerializeTraits<RectOffset>
{
    typedef RectOffset value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = true;
    static constexpr int kPlainSize = 16;
    static constexpr size_t kMinimumStreamSize = 16;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    static void Transfer(RectOffset& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.left, "m_Left");
        transfer.Transfer(data.right, "m_Right");
        transfer.Transfer(data.top, "m_Top");
        transfer.Transfer(data.bottom, "m_Bottom");
    }
};

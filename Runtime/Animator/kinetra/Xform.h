#pragma once

#include "Runtime/Animator/kinetra/Float4.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

namespace kinetra
{
// A translation, a rotation quaternion (x, y, z, w) and a scale; the w lanes
// of t and s are ignored. Default-constructed it is the identity.
struct xform
{
    float4 t = {0.0f, 0.0f, 0.0f, 0.0f};
    float4 q = {0.0f, 0.0f, 0.0f, 1.0f};
    float4 s = {1.0f, 1.0f, 1.0f, 1.0f};

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};
}

// Stored as its four lanes, "x" to "w".
template<>
struct SerializeTraits<kinetra::float4>
{
    typedef kinetra::float4 value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = 16;
    static constexpr size_t kMinimumStreamSize = 16;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    static void Transfer(kinetra::float4& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

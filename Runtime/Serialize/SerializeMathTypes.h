#pragma once

#include "Runtime/Core/Math/Quaternion.h"
// SerializeTraits.h uses the engine string without including it.
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

// The math value types as files store them: their float components in order,
// each a "float" field named after the component. Members are named one by
// one: indexing past `x` would read as an overflow to the compiler.
template<class T, int kCount>
struct SerializeTraitsFloatRecord
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = true;
    static constexpr int kPlainSize = kCount * 4;
    static constexpr size_t kMinimumStreamSize = kCount * 4;
    static constexpr bool kMightContainPPtr = false;
};

template<>
struct SerializeTraits<Vector2f> : SerializeTraitsFloatRecord<Vector2f, 2>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};
template<>
struct SerializeTraits<Vector3f> : SerializeTraitsFloatRecord<Vector3f, 3>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};
template<>
struct SerializeTraits<Quaternionf> : SerializeTraitsFloatRecord<Quaternionf, 4>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

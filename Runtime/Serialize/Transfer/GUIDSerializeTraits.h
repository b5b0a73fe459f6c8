#pragma once

#include "Runtime/Core/GUID.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// A GUID is stored as its four words, "data[0]" to "data[3]". Only the
// classes that store GUIDs include this.
template<>
struct SerializeTraits<GUID>
{
    typedef GUID value_type;
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = 16;
    static constexpr size_t kMinimumStreamSize = 16;
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

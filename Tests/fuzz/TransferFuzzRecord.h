#pragma once

#include <map>
#include <vector>

#include "Runtime/Core/BitField.h"
#include "Runtime/Core/PackedBitVector.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions.h"

// A record with one field of every shape whose size comes from the data:
// strings, string vectors, maps, byte arrays, plain arrays, curves, packed
// vectors, typeless blocks and streaming infos.
struct TransferFuzzRecord
{
    static const char* GetTypeString() { return "TransferFuzzRecord"; }

    int32_t m_Int = 0;
    EngineString m_Name;
    std::vector<EngineString> m_Names;
    std::map<EngineString, PPtr<Object>> m_Table;
    std::vector<uint8_t> m_Bytes;
    dynamic_array<int32_t> m_Ints{kMemDefault};
    std::vector<Vector3f> m_Points;
    AnimationCurve m_Curve;
    PackedBitVector m_Packed;
    BitField m_Mask;
    ColorRGBA32 m_Color;
    Matrix4x4f m_Matrix;
    std::vector<uint8_t> m_Typeless;
    StreamingInfo m_Streaming;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Align();
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_Packed, "m_Packed");
        transfer.Transfer(m_Mask, "m_Mask");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_Matrix, "m_Matrix");
        uint32_t size = (uint32_t)m_Typeless.size();
        transfer.TransferTypeless(&size, "m_Typeless");
        if constexpr (TransferFunction::kIsReading)
            m_Typeless.resize(size);
        transfer.TransferTypelessData(size, m_Typeless.empty() ? nullptr : m_Typeless.data());
        transfer.TransferStreamingInfo("m_Streaming", m_Streaming);
    }
};

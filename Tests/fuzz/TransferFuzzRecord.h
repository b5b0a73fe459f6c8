/*
 * Defines one record whose single templated Transfer serves the readers, the writer and the
 * type-tree generator alike. The order of calls in Transfer is therefore the stored layout, and
 * the names passed there are what the tree describes. The member initialisers and the constructor
 * supply the content that the seeds are written from, and a reader starts from the same values
 * before it overwrites them. Adding, moving or retyping a field changes the stored form, so seeds
 * made earlier no longer match it.
 */
#pragma once

// The record the transfer fuzz target reads with every reader kind, and whose
// stored forms its seeds are made from: one field of most shared shapes.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Audio/StreamedResource.h"
#include "Runtime/Core/BitField.h"
#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/PackedBitVector.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

struct TransferFuzzRecord
{
    static const char* GetTypeString() { return "TransferFuzzRecord"; }

    bool m_Flag = true;
    uint8_t m_Byte = 1;
    int16_t m_Short = -2;
    int32_t m_Int = 3;
    uint32_t m_UInt = 4;
    int64_t m_Long = -5;
    float m_Float = 6.5f;
    double m_Double = 7.25;
    EngineString m_Name = "name";
    // The empty string in the middle stores an element of length zero between two that have
    // characters.
    std::vector<EngineString> m_Names = {"a", "", "bcd"};
    std::map<EngineString, PPtr<Object>> m_Table = {{"key", PPtr<Object>::FromInstanceID(8)}};
    PPtr<Object> m_Pointer = PPtr<Object>::FromInstanceID(10);
    std::vector<PPtr<Object>> m_Pointers = {PPtr<Object>::FromInstanceID(12)};
    std::vector<uint8_t> m_Bytes = {1, 2, 3};
    std::vector<uint32_t> m_Words = {0xDEADBEEFu, 9};
    // The inner lists differ in length and one is empty, so each needs its own stored count.
    std::vector<std::vector<int32_t>> m_Nested = {{1, 2}, {}, {3}};
    dynamic_array<int32_t> m_Ints{kMemDefault};
    std::vector<Vector3f> m_Points = {Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)};
    Hash128 m_Hash;
    Vector3f m_Position = Vector3f(1.0f, 2.0f, 3.0f);
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    ColorRGBA32 m_Color32 = ColorRGBA32(1, 2, 3, 4);
    Matrix4x4f m_Matrix;
    AABB m_Bounds;
    BitField m_Mask;
    PackedBitVector m_Packed;
    AnimationCurve m_Curve;
    StreamedResource m_Resource;
    StreamingInfo m_Streaming;
    std::vector<uint8_t> m_Typeless = {5, 6, 7};
    // Stored after the variable-length fields, so its offset depends on all of them having been
    // read at the right size.
    int32_t m_Last = 11;

    // Fills the members that are not given their content by an initialiser. The curve gets two
    // keys, at times 0 and 1, and m_Ints gets -1 and 2, so these seeds hold elements and not just
    // zero counts.
    TransferFuzzRecord()
    {
        m_Matrix.SetIdentity();
        const Keyframe keys[] = {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 2.0f, 0.0f, 0.0f)};
        m_Curve.Assign(keys, keys + 2);
        m_Packed.m_Data.assign({0x12, 0x34});
        m_Streaming.path = "archive:/resource";
        m_Ints.push_back(-1);
        m_Ints.push_back(2);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Byte, "m_Byte");
        // Pads after the two small fields so that m_Short starts aligned; the Align after m_Short
        // does the same for m_Int. Leaving one out would shift everything stored behind it.
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Align();
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Pointer, "m_Pointer");
        transfer.Transfer(m_Pointers, "m_Pointers");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Align();
        transfer.Transfer(m_Words, "m_Words");
        transfer.Transfer(m_Nested, "m_Nested");
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_Color32, "m_Color32");
        transfer.Transfer(m_Matrix, "m_Matrix");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Mask, "m_Mask");
        transfer.Transfer(m_Packed, "m_Packed");
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_Resource, "m_Resource");
        transfer.TransferStreamingInfo("m_Streaming", m_Streaming);
        // The length travels separately from the bytes. A writer stores 3 for the default content;
        // a reader replaces size with the stored length.
        uint32_t size = (uint32_t)m_Typeless.size();
        transfer.TransferTypeless(&size, "m_Typeless");
        // Only a reader resizes, and it must do so before the data call below, which fills size
        // bytes through the pointer taken from this vector.
        if constexpr (TransferFunction::kIsReading)
            m_Typeless.resize(size);
        // An empty vector need not have a usable data pointer, so null is passed explicitly with
        // size 0.
        transfer.TransferTypelessData(size, m_Typeless.empty() ? nullptr : m_Typeless.data());
        transfer.Transfer(m_Last, "m_Last");
    }
};

#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"

struct Quaternionf;

// Values quantised to m_BitSize bits each and packed into bytes; floats are
// stored as their position in [m_Start, m_Start + m_Range].
//
// m_Data is a stream of bits, least significant bit first: stream bit k is bit
// (k mod 8) of byte k / 8, and item i takes the bitSize bits from stream bit
// i * bitSize, its least significant bit first. Unit quaternions always take
// 32 bits and leave m_BitSize alone. The unpacking operations answer false,
// writing nothing, when the data cannot hold m_NumItems items (stored data
// are untrusted); the output must hold m_NumItems elements.
struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::vector<uint8_t, stl_allocator<uint8_t, kMemDefault>> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;

    // m_BitSize becomes the significant bits of the largest item (0 when all are 0).
    void PackUInts(const uint32_t* items, uint32_t count);
    bool UnpackUInts(uint32_t* items) const;

    // 32 bits each: the index of the largest component and its sign in 3 bits,
    // then the other three in increasing index order, the one after the
    // largest with 9 bits, the other two with 10.
    void PackUnitQuaternions(const Quaternionf* values, uint32_t count);
    bool UnpackUnitQuaternions(Quaternionf* values) const;

    // m_Start and m_Range span the items; the bit size is 0 when all are equal.
    void QuantizeFloats(const float* items, uint32_t count, int bitSize);
    bool DequantizeFloats(float* items) const;

    // `chunkCount` runs of `itemsPerChunk` floats, run j starting
    // `chunkStride` bytes after run j - 1. With `adjustBitSize` the bit size
    // grows (or shrinks) by ceil(log2(range)), keeping the step size of a
    // 0-1 range; at most 32 bits, 0 when all items are equal.
    void PackFloats(const float* data, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount, int bitSize,
        bool adjustBitSize);
    // Items from `firstItem` on, `itemsPerChunk` floats into each run of the
    // output, runs `outStride` bytes apart; chunkCount -1 takes every chunk
    // the items hold. False, writing nothing, when the items asked for are
    // not all stored.
    bool UnpackFloats(
        float* out, uint32_t itemsPerChunk, uint32_t outStride, uint32_t firstItem, int chunkCount = -1) const;

    // 16-bit items: the bit size is that of the largest item; unpacking keeps
    // the low 16 bits of each.
    void PackInts16(const uint16_t* items, uint32_t count);
    bool UnpackInts16(uint16_t* items) const;

    // Whether m_Data holds m_NumItems items of `bitSize` bits (at most 32).
    bool HoldsItems(uint32_t bitSize) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// The stored shapes of a packed vector besides its float form, transferred
// under the vector's own type name in its place: the integer form has no
// range or start on the stream, the quaternion form no bit size either.
template<bool kStoresBitSize>
struct PackedItemsField
{
    PackedBitVector& vector;
    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vector.m_NumItems, "m_NumItems");
        transfer.Transfer(vector.m_Data, "m_Data");
        transfer.Align();
        if constexpr (kStoresBitSize)
        {
            transfer.Transfer(vector.m_BitSize, "m_BitSize");
            transfer.Align();
        }
    }
};
using PackedUIntsField = PackedItemsField<true>;
using PackedQuaternionsField = PackedItemsField<false>;

#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

namespace kinetra
{
namespace memory
{
class Allocator;
}
}

// State and default answers common to the six transfer kinds. A class's
// transfer function is a template instantiated once per kind, so every call
// on a transfer object is resolved at compile time: the kinds hide these
// members with their own, and nothing here is virtual.
//
// The protocol every kind offers to transfer functions (a class calls these
// on its `transfer` argument, in field order):
//   Transfer(field, "m_Name", metaFlags = 0)
//       one field: SerializeTraits<T> gives its type name and its transfer.
//   TransferWithTypeString(field, "m_Name", "TypeName", metaFlags = 0)
//       the same under a type name of the caller's choosing.
//   TransferBasicData(value)
//       the raw bytes of a basic value (bool, char, 8- to 64-bit integers, float, double).
//   TransferSTLStyleArray(container, metaFlags = 0), TransferSTLStyleMap(map, metaFlags = 0)
//       an SInt32 count, then the elements back to back.
//   bool TransferPPtr(int32_t& instanceID)
//       a persistent pointer; true when the kind produced an instance ID
//       that the pointer must now hold.
//   TransferTypeless(uint32_t* size, "m_Name", metaFlags = 0), then
//   TransferTypelessData(size, data or null, metaFlags = 0)
//       a raw byte block: its size, then its bytes, then alignment.
//   Align()
//       the stream continues at the next multiple of 4.
//   SetVersion(n), IsCurrentVersion(), IsOldVersion(n), IsVersionSmallerOrEqual(n)
//       the version of the record being transferred (only the type-tree
//       reader ever sees another version than the current one).
// and these compile-time answers: kIsReading, kIsWriting, kIsRemapPPtrTransfer,
// kIsTypeTreeGenerator, kSwapsEndianness (the stream is byte-swapped: only
// the swap reader; the type-tree reader answers SwapsEndianness() at run time).
//
// Thread safety: a transfer object belongs to one thread for its whole life.
class TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapPPtrTransfer = false;
    static constexpr bool kIsTypeTreeGenerator = false;
    static constexpr bool kSwapsEndianness = false;

    explicit TransferBase(TransferInstructionFlags flags = kNoTransferInstructionFlags, MemoryLabel label = kMemDefault)
        : m_Flags(flags), m_UserData(nullptr), m_MemLabel(label), m_Allocator(nullptr) {}

    TransferInstructionFlags GetFlags() const { return m_Flags; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool IsThreadedSerialization() const { return (m_Flags & kThreadedSerialization) != 0; }
    bool SwapsEndianness() const { return false; }

    // Containers that the transfer creates while reading take this label.
    MemoryLabel GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(MemoryLabel label) { m_MemLabel = label; }

    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }

    // Where records of the animation runtime that a transfer reads are made
    // (a clip sets its own block chain); null when the caller set none.
    kinetra::memory::Allocator* GetAllocator() const { return m_Allocator; }
    void SetAllocator(kinetra::memory::Allocator* allocator) { m_Allocator = allocator; }

    void SetVersion(int version) { (void)version; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int version) const { (void)version; return false; }
    bool IsVersionSmallerOrEqual(int version) const { (void)version; return false; }

    void Align() {}

protected:
    // A transfer object used again for another record starts as a new one would.
    void Restart(TransferInstructionFlags flags, MemoryLabel label)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        m_MemLabel = label;
        m_Allocator = nullptr;
    }

    TransferInstructionFlags m_Flags;
    void* m_UserData;
    MemoryLabel m_MemLabel;
    kinetra::memory::Allocator* m_Allocator;
};

#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

// The transfer kind that builds a class's TypeTree by running its transfer
// function without touching data: each field becomes a node with its name,
// type name, stream size and meta flags, in transfer order. Where a field's
// address lies in the object (or in the second range, a script instance), its
// byte offset is recorded as well.
// Borrows the tree, which must outlive the generator.
// Thread safety: one thread, for one object's transfer.
class TypeTreeGenerator : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeGenerator = true;

    TypeTreeGenerator(TypeTree& tree, TransferInstructionFlags flags, const void* object = nullptr, size_t objectSize = 0);

    // Field addresses in [start, start + size) are recorded relative to start,
    // with the top bit set.
    void SetSecondaryRange(const void* start, size_t size);

    // Begins a node: the root when none is current, else a child of the
    // current node, which inherits the current node's meta flags (less 0x8000).
    void BeginTransfer(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags);
    // Closes the current node and adds its size into its parent's.
    void EndTransfer();
    // An "Array" node of `typeName` holding "size"; the caller then transfers
    // the "data" element and closes with EndArrayTransfer.
    void BeginArrayTransfer(const char* name, const char* typeName, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    // The byte size of the node just begun (a basic value).
    void SetByteSize(int32_t size) { Current().m_ByteSize = size; }

    void SetVersion(int version) { Current().m_Version = (int16_t)version; }
    // Marks the last child of the current node as followed by alignment.
    void Align();

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        // Some record types mark their own node (float colours, say).
        if constexpr (requires { SerializeTraits<T>::kNodeMetaFlags; })
            metaFlags |= SerializeTraits<T>::kNodeMetaFlags;
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferBasicData(const T& data)
    {
        (void)data;
        SetByteSize((int32_t)sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)data;
        typedef typename Container::value_type Element;
        BeginArrayTransfer("Array", "Array", metaFlags);
        Element element{};
        Transfer(element, "data");
        EndArrayTransfer();
    }
    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)data;
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        BeginArrayTransfer("Array", "Array", metaFlags);
        Transfer(element, "data");
        EndArrayTransfer();
    }
    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)data;
        typename Set::key_type element{};
        BeginArrayTransfer("Array", "Array", metaFlags);
        Transfer(element, "data");
        EndArrayTransfer();
    }

    // The two members of a stored persistent pointer; produces no ID.
    bool TransferPPtr(int32_t& instanceID);

    // A "TypelessData" array of "UInt8" under `name`, followed by alignment.
    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t size, const void* data, TransferMetaFlags metaFlags = kNoTransferFlags);

    // A "StreamingInfo" record: "offset", "size" and an aligned "path".
    template<class Info>
    void TransferStreamingInfo(const char* name, Info& info)
    {
        TransferWithTypeString(info, name, "StreamingInfo");
    }

    bool IsInsideTypelessData() const { return m_InsideTypelessData; }
    // False until the first node (the root) has been begun.
    bool HasRoot() const { return m_HasRoot; }

private:
    static constexpr size_t kNoNode = ~(size_t)0;

    TypeTreeNode& Current() { return m_Tree.Nodes()[m_Current]; }
    void RecordByteOffset(size_t position, const void* data);

    TypeTree& m_Tree;
    size_t m_Current;
    // The open nodes, root first, so closing needs no backward scan.
    dynamic_array<size_t> m_OpenNodes;
    const uint8_t* m_Object;
    size_t m_ObjectSize;
    const uint8_t* m_SecondaryStart;
    size_t m_SecondarySize;
    int32_t m_NextIndex;
    bool m_InsideTypelessData;
    bool m_HasRoot = false;
};

// An object's own node: "Base" with the class name, around its fields.
template<class T>
inline void RedirectTransfer(TypeTreeGenerator& transfer, T& object)
{
    transfer.BeginTransfer("Base", T::GetTypeString(), &object, kNoTransferFlags);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

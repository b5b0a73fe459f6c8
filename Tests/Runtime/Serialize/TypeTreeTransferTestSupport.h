#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

// A record of one field of type T: the stored and the requested side of a conversion.
template<class T>
struct One
{
    static const char* GetTypeString() { return "One"; }
    T m_Value{};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Value, "m_Value"); }
};

// Gives every node called `name` the name `former`, as an older build
// stored the field; answers how many were renamed.
inline int RenameTreeFields(TypeTree& tree, const char* name, const char* former)
{
    int renamed = 0;
    for (TypeTreeNode& node : tree.Nodes())
    {
        if (std::strcmp(tree.GetString(node.m_NameStrOffset), name) == 0)
        {
            tree.InternString(node.m_NameStrOffset, former);
            ++renamed;
        }
    }
    return renamed;
}

// The running tree of a record (not an Object), rooted at "Base".
template<class T>
void GenerateRecordTree(T& value, TypeTree& tree, TransferInstructionFlags flags = 0)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, flags, &value, sizeof(T));
    generator.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), &value, kNoTransferFlags);
    SerializeTraits<T>::Transfer(value, generator);
    generator.EndTransfer();
}

// Reads `value` from `bytes` against the stored `tree`; answers the cached
// reader's final position.
template<class T>
uint64_t ReadWithTypeTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, T& value, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), flags, kMemTempAlloc).InitRead(source, 0, bytes.size());
    reader.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), nullptr, true);
    SerializeTraits<T>::Transfer(value, reader);
    reader.EndTransfer();
    return reader.GetCachedReader().End();
}

// Reads the object `object` from `bytes` against the stored `tree`, as a
// serialized file read through the type-tree reader would; answers the cached
// reader's final position.
inline uint64_t ReadObjectWithTypeTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, Object& object,
    TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), flags, kMemBaseObject).InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().End();
}

// The bytes an object's own transfer writes (no flags).
inline std::vector<uint8_t> WriteObjectBytes(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToVector(object, buffer, 0);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Reads `object` from `bytes` with the stream reader kind TReader; answers
// the cached reader's final position.
template<class TReader>
uint64_t ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().End();
}

// The child of `parent` called `name`, or a null iterator.
inline TypeTreeIterator FindTreeChild(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::strcmp(child.GetName(), name) == 0)
            return child;
    return TypeTreeIterator();
}

#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

class Object;

// An object's stored form as the field descriptions read and write it: its
// streamed bytes in memory, following its type tree.

// The object's fields go through memory, references as instance IDs.
inline constexpr TransferInstructionFlags kMemoryFlags = kNoTransferInstructionFlags;
// The meta flag of the fields that link game objects, components and
// transforms (a component's owner, a game object's components, a
// transform's father and children): the builder sets them from the
// hierarchy.
inline constexpr TransferMetaFlags kHierarchyLinkFlag = 0x10000;

// Whole-number stored types: name, byte size, signed.
struct IntegerType
{
    const char* name;
    int size;
    bool isSigned;
};
// The whole-number type of that name and size, null for another type.
const IntegerType* FindIntegerType(const char* name, int size);

// The object's streamed bytes; and the object read back from such bytes.
void WriteObject(Object& object, dynamic_array<uint8_t>& bytes);
void ReadObject(Object& object, const std::vector<uint8_t>& bytes);

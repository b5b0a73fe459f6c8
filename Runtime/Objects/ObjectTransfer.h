#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/RemapFunctors.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

class Object;

// The transfer machinery applied to whole objects: an object's running type
// tree, and the walk over what an object references. The machinery itself
// (Runtime/Serialize/Transfer) knows fields and instance IDs, not objects.

// Replaces `tree` with the running layout of `object`'s class: the object's
// TypeTreeGenerator transfer over its address and its class's instance size.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags);

// Collects every object reachable through strong references (meta flag
// kStrongPPtrMask) into a set, visiting each object once, depth first in field
// order. The walk keeps its own stack, so a chain of any length is followed
// without deep recursion. Answers every ID unchanged. Borrows the set.
// Main thread: dereferencing may load objects from their files.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& ids) : m_IDs(ids), m_Found(kMemSerialization), m_Walking(false) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    // Visits `instanceID` and everything it reaches that is not yet in the set.
    void Walk(int32_t instanceID);

    InstanceIDSet& m_IDs;
    // Strong references met in the object being visited, in field order.
    dynamic_array<int32_t> m_Found;
    bool m_Walking;
};

// Adds `object` and every object it reaches through strong references to `ids`.
void CollectReferencedIDs(Object& object, InstanceIDSet& ids);

#include "Runtime/Objects/ObjectTransfer.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"

void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags)
{
    tree.Reset();
    const ClassRTTI* rtti = ClassIDToRTTI(object.GetClassIDFromFlags());
    const size_t size = rtti != nullptr && rtti->size > 0 ? (size_t)rtti->size : 0;
    TypeTreeGenerator generator(tree, flags, &object, size);
    // A script component's fields live in its script instance, which the
    // scripting layer would hand over as the second range.
    object.VirtualRedirectTransfer(generator);
    // A class that stores no fields still has its root, as the reader of a
    // stored tree requires: "Base" of the class's type name, no children.
    if (!generator.HasRoot())
    {
        generator.BeginTransfer("Base", object.GetClassName(), &object, kNoTransferFlags);
        generator.EndTransfer();
    }
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    if (m_Walking)
        m_Found.push_back(instanceID);
    else
        Walk(instanceID);
    return instanceID;
}

void IDCollectorFunctor::Walk(int32_t start)
{
    // The references an object's transfer meets go on the stack in reverse,
    // so they come off in field order: the same visits as descending into
    // each reference where it is met.
    dynamic_array<int32_t> stack(kMemSerialization);
    stack.push_back(start);
    m_Walking = true;
    while (!stack.empty())
    {
        const int32_t instanceID = stack.back();
        stack.pop_back();
        Object* object = DereferenceInstanceID(instanceID);
        if (object == nullptr)
            continue;
        if (!m_IDs.insert(instanceID).second)
            continue;
        m_Found.clear();
        PPtrRemapTransfer transfer(kNoTransferInstructionFlags, false);
        transfer.SetGenerateIDFunctor(this);
        object->VirtualRedirectTransfer(transfer);
        for (size_t i = m_Found.size(); i > 0; --i)
            stack.push_back(m_Found[i - 1]);
    }
    m_Walking = false;
}

void CollectReferencedIDs(Object& object, InstanceIDSet& ids)
{
    IDCollectorFunctor collector(ids);
    collector.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}

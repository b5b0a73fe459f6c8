/*
 * Copies object state by serializing one object into memory and letting another read the bytes
 * back through its own transfer code. CopySerialized does this for a single pair and then wakes
 * the destination. CopyClonedObjectsData does it for a table of source and clone IDs, and
 * afterwards redirects the references inside each clone.
 */
#include "Runtime/Objects/TransferUtility.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"

namespace
{
// Script objects of one class may still hold different fields: their trees decide.
bool SameSerializedLayout(Object& source, Object& destination)
{
    TypeTree sourceTree(kMemTypeTree);
    TypeTree destinationTree(kMemTypeTree);
    // The trees are generated with the flag the copy itself uses, so the layouts compared are
    // those that will be written and read.
    GenerateTypeTree(source, sourceTree, kCopyThroughMemory);
    GenerateTypeTree(destination, destinationTree, kCopyThroughMemory);
    return CompareTypeTrees(TypeTreeIterator(sourceTree), TypeTreeIterator(destinationTree));
}
}

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& buffer, TransferInstructionFlags flags)
{
    buffer.clear_dealloc();
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags, -2, 0);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    const uint64_t position = writer.GetCachedWriter().GetPosition();
    // CompleteWriting runs before the size is read, so the position is compared with the finished
    // buffer.
    if (!writer.GetCachedWriter().CompleteWriting() || position != buffer.size())
        LogError("Error while writing serialized data.");
}

void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& buffer, TransferInstructionFlags flags)
{
    MemoryCacheReader source(buffer);
    StreamedReader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().InitRead(source, 0, buffer.size());
    object.VirtualRedirectTransfer(reader);
    // Only reading past the end counts as an error; leftover bytes are accepted. By then the
    // object already holds what was read.
    if (reader.GetCachedReader().End() > buffer.size())
        LogError("Error while reading serialized data.");
}

// Both type checks come before any transfer, so a mismatch leaves the destination untouched.
void CopySerialized(Object& source, Object& destination)
{
    if (source.GetClassIDFromFlags() != destination.GetClassIDFromFlags())
    {
        LogError("Source and Destination Types do not match");
        return;
    }
    if (source.IsScriptObject() == 1 && !SameSerializedLayout(source, destination))
    {
        LogError("Source and Destination Types do not match");
        return;
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToVector(source, buffer, kCopyThroughMemory);
    ReadObjectFromVector(destination, buffer, kCopyThroughMemory);
    // Must come last, so that the destination wakes with the copied fields in place.
    destination.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Both objects of a pair must share class and layout, since the clone reads the bytes its source
// wrote. Pairs with an ID that finds no object are skipped, as are game objects and transforms.
// AwakeFromLoad is not called here.
void CopyClonedObjectsData(const CloneRemapTable& table)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    RemapFunctorTempRemapTable remap(table);
    for (const CloneRemapTable::Entry& entry : table)
    {
        Object* source = Object::IDToPointer(entry.first);
        Object* clone = Object::IDToPointer(entry.second);
        if (source == nullptr || clone == nullptr)
            continue;
        const int classID = source->GetClassIDFromFlags();
        if (classID == kGameObjectClassID || classID == kTransformClassID)
            continue;

        StreamedWriter writer(kCopyThroughMemory, -2, 0);
        writer.GetCachedWriter().InitWrite(sink);
        source->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        const uint64_t length = sink.GetFileLength();

        // The reader works on the sink's blocks, so it has to finish before the next entry is
        // written to the same sink.
        MemoryCacherReadBlocks blocks(sink.GetBlocks(), sink.GetBlockCount(), length, BlockMemoryCacheWriter::kCacheSize);
        StreamedReader reader(kCopyThroughMemory | kIsCloningObject, clone->GetMemoryLabel());
        reader.GetCachedReader().InitRead(blocks, 0, length);
        clone->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();

        // After the read the clone still refers to the source's objects, so this pass must follow
        // it. With a table of 10 to -4 and 12 to -6, clone -4 first holds the source's reference
        // to 12, which the remap turns into -6.
        PPtrRemapTransfer transfer(kCopyThroughMemory, true);
        transfer.SetGenerateIDFunctor(&remap);
        clone->VirtualRedirectTransfer(transfer);
    }
}

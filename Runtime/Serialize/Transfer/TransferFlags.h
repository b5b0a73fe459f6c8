#pragma once

#include <cstdint>

// The option word of one transfer, fixed for its whole run. Only the bits named
// here mean something to the transfer framework and its entry points; every
// other bit is carried through unchanged for class transfer functions to test.
typedef uint32_t TransferInstructionFlags;

enum : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // Data come from or go to a serialized file: persistent pointers convert
    // between instance IDs and {file ID, path ID}.
    kReadWriteFromSerializedFile = 0x1,
    // The type-tree generator numbers nodes flagged kDebugPropertyMask with -1.
    kSerializeDebugProperties = 0x20,
    // Set by the serialized-file reader on every object it reads.
    kLoadFromSerializedFile = 0x100,
    // The data are big-endian: the type-tree reader and the blob builder swap.
    kSwapEndianess = 0x200,
    // The serialized-file reader generates a tree to compare with the stored one.
    kSerializeForComparison = 0x2000,
    // The object is copied through memory (CopySerialized, cloning); class
    // transfers test it to leave out links that a copy must keep.
    kCopyThroughMemory = 0x4000,
    // The object is read on the loading thread.
    kThreadedSerialization = 0x800000,
    // The object comes from a built-in resource file.
    kIsBuiltinResourcesFile = 0x1000000,
    // A compressed animation clip neither stores nor reads its compressed
    // rotation curves: the clip keeps the ones it has.
    kDontTransferCompressedRotationCurves = 0x2000000,
    // Set together with kCopyThroughMemory on the reading side of cloning.
    kIsCloningObject = 0x10000000,
};

// Per-field flags handed with every field. The streamed kinds ignore them; the
// generator stores them in its nodes; the remap transfer hands them to its
// functor. Values not named here are carried unchanged.
typedef uint32_t TransferMetaFlags;

enum : uint32_t
{
    kNoTransferFlags = 0,
    // Persistent-pointer fields and their members, and some class fields.
    kHideInEditorMask = 0x1,
    // The persistent pointer is a strong reference: the ID collector follows it.
    kStrongPPtrMask = 0x40,
    // Numbered -1 when kSerializeDebugProperties is set.
    kDebugPropertyMask = 0x1000,
    // The stream is 4-byte aligned after this field.
    kAlignBytesFlag = 0x4000,
    // Some descendant of this node carries kAlignBytesFlag.
    kAnyChildUsesAlignBytesFlag = 0x8000,
    // Float colours and the two vectors of an AABB.
    kTransferAsColorOrBoundsMask = 0x200000,
};

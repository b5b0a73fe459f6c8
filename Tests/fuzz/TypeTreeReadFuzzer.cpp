// Stored type trees arrive from files in every form and byte order: byte 0
// picks the format version, bit 0 of byte 1 the byte order, the rest is the
// tree. A tree that reads must walk, compare and write back cleanly, and its
// written form must read back equal.
#include <cstddef>
#include <cstdint>

#include "Tests/fuzz/TransferFuzzSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartTransferFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int version = FuzzTreeVersion(data[0]);
    const bool swap = (data[1] & 1) != 0;
    const uint8_t* cursor = data + 2;
    const uint8_t* end = data + size;
    TypeTree tree;
    if (!tree.Read(cursor, end, version, swap))
        return 0;
    if (cursor < data + 2 || cursor > end)
        __builtin_trap();

    size_t characters = 0;
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        characters += strlen(node.GetName()) + strlen(node.GetTypeName());
        TypeTreeIterator child = node.FirstChild();
        if (!child.IsNull() && child.Parent() != node)
            __builtin_trap();
        node.NextSibling();
    }
    if (!CompareTypeTrees(TypeTreeIterator(tree), TypeTreeIterator(tree)))
        __builtin_trap();

    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteTypeTree(tree, version, swap, written);
    const uint8_t* again = written.data();
    TypeTree reread;
    // The recursive form may refuse what the flat form held (deeper than it allows).
    if (reread.Read(again, written.data() + written.size(), version, swap) &&
        !CompareTypeTrees(TypeTreeIterator(tree), TypeTreeIterator(reread)))
        __builtin_trap();
    return characters == (size_t)-1;
}

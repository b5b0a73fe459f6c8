#pragma once

// Round trips of the particle records through every reader kind: the plain
// stream, the stored type tree and the byte-swapped stream (the plain bytes
// swapped along the record's tree).

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Runtime/Animation/AnimationTransferSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

template<class T>
std::vector<uint8_t> SwappedAlongTree(T& value, const std::vector<uint8_t>& bytes)
{
    TypeTree tree;
    GenerateTree(value, tree);
    std::vector<uint8_t> swapped = bytes;
    size_t consumed = 0;
    EXPECT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false, &consumed));
    EXPECT_EQ(consumed, swapped.size());
    return swapped;
}

// Every reader must bring back what the writer wrote: each copy writes the
// same bytes again. `value` should hold non-default settings.
template<class T>
void ExpectRecordRoundTrips(T& value)
{
    std::vector<uint8_t> bytes = WriteBytes(value);

    T streamed;
    EXPECT_EQ(ReadBytes<StreamedReader>(bytes, streamed), bytes.size());
    EXPECT_EQ(WriteBytes(streamed), bytes) << "streamed reader";

    TypeTree tree;
    GenerateTree(value, tree);
    T viaTree;
    // The tree reader stops at the last field; the record's closing
    // alignment is the enclosing reader's to skip.
    EXPECT_GE(ReadRecordWithTree(tree, bytes, viaTree) + 3, bytes.size());
    EXPECT_EQ(WriteBytes(viaTree), bytes) << "type-tree reader";

    std::vector<uint8_t> swapped = SwappedAlongTree(value, bytes);
    EXPECT_NE(swapped, bytes);
    T viaSwap;
    EXPECT_EQ(ReadBytes<StreamedSwapReader>(swapped, viaSwap), bytes.size());
    EXPECT_EQ(WriteBytes(viaSwap), bytes) << "swapping reader";
}

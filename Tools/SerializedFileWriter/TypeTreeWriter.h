#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

// The writing side of the stored tree forms that TypeTree::Read accepts.
// Appends to `out`: the flat form (node count, string size, the 24-byte nodes
// and the string buffer) for format versions 10 and 12 and up, else the
// recursive form in the word layout of the version (3; 2; every other).
// `bigEndian` writes every multi-byte value reversed, as big-endian files hold
// them. Version 3 has no index or meta-flag words, so they are not written.
void WriteTypeTree(const TypeTree& tree, int formatVersion, bool bigEndian, dynamic_array<uint8_t>& out);

// Byte-swaps in place the object data in [data, data + size), laid out as the
// tree rooted at `root` describes, turning little-endian data into big-endian
// or back: `dataIsBigEndian` says which order the data hold now (array counts
// are read in it). Every basic value of 2, 4 or 8 bytes is reversed; a 32-bit
// colour ("ColorRGBA" of 4 bytes) keeps its stored byte order; alignment after
// fields marked for it is applied relative to `data`. False when the data end
// before the tree does or a count cannot fit; the bytes walked so far are
// already swapped. Answers the bytes walked in `consumed` when not null.
bool ByteSwapObjectData(const TypeTreeIterator& root, uint8_t* data, size_t size, bool dataIsBigEndian, size_t* consumed = nullptr);

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/CommonString.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

// One field of a serialized layout. The same 24 bytes are stored in files
// (the flat stored form copies nodes as they are), so neither the order nor the
// widths of the members may change.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    // String offsets: with the top bit set, into the common-string table;
    // otherwise into the tree's own string buffer.
    int32_t m_TypeStrOffset;
    int32_t m_NameStrOffset;
    // -1 when the field's size varies (arrays and records holding one).
    int32_t m_ByteSize;
    // Generation order; -1 for excluded nodes.
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "type-tree nodes are stored as 24-byte records");

// Reverses the byte order of each multi-byte member: the stored form of a
// node in a big-endian file.
void SwapTypeTreeNodeBytes(TypeTreeNode& node);

// The node meta flags (kAlignBytesFlag, kAnyChildUsesAlignBytesFlag, ...)
// are the transfer framework's, in TransferFlags.h.
enum : uint32_t
{
    kCommonStringBit = 0x80000000u,
};

// The stored layout of one class: nodes in depth-first order (a node is
// followed by its descendants), the names they refer to, and for generated
// trees the byte offset in the object at which each field was found.
// Owns its three arrays, all under the label given at construction.
// Thread safety: none; a tree is built or read by one thread at a time.
class TypeTree
{
public:
    // Limits of the recursive stored form: more children or deeper nesting
    // than this marks a damaged header.
    static constexpr uint32_t kMaxRecursiveChildren = 5000;
    static constexpr int kMaxRecursiveDepth = 50;

    explicit TypeTree(MemoryLabel label = kMemTypeTree);

    // Back to the single root node of a new tree.
    void Reset();

    // Reads one stored tree from [*iterator, end) into this tree: the flat
    // form for format versions 10 and 12 and up, the recursive form for the
    // others; values are byte-swapped when `swap` is set. On success the
    // iterator is past the tree. False for a damaged or truncated tree; the
    // recursive form also logs "Fatal error while reading file. Header is
    // invalid!" for impossible child counts and nesting.
    bool Read(const uint8_t*& iterator, const uint8_t* end, int formatVersion, bool swap);

    // Stores `name` into `offset`: its table offset with the top bit set when
    // it is a common string, else the offset of an equal name already in the
    // buffer, else the offset of a new copy appended to the buffer.
    void InternString(int32_t& offset, const char* name);

    // The text of a string offset. Offsets come from generation or from a
    // stored tree that Read has checked, so they lie inside their table.
    const char* GetString(int32_t offset) const;

    // Appends a node with the defaults of a new field (version 1, byte size
    // -1, index -1, no flags) at `level`; answers its position.
    size_t AppendNode(int level);

    // Records where the generator found the field of `nodePosition`.
    void SetByteOffset(size_t nodePosition, int32_t offset);

    dynamic_array<TypeTreeNode>& Nodes() { return m_Nodes; }
    const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }
    MemoryLabel GetLabel() const { return m_Nodes.get_label(); }

private:
    bool ReadFlat(const uint8_t*& iterator, const uint8_t* end, bool swap);
    bool ReadRecursive(const uint8_t*& iterator, const uint8_t* end, int formatVersion, bool swap, size_t position, int depth);
    bool ChecksFlatNodes() const;

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// A position in a tree; the end iterator has no tree. Borrows the tree, which
// must not change while the iterator is used.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Position(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t position) : m_Tree(tree), m_Position(position) {}
    // The root of `tree`.
    explicit TypeTreeIterator(const TypeTree& tree) : m_Tree(&tree), m_Position(0) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTreeNode& GetNode() const { return m_Tree->Nodes()[m_Position]; }
    const char* GetName() const { return m_Tree->GetString(GetNode().m_NameStrOffset); }
    const char* GetTypeName() const { return m_Tree->GetString(GetNode().m_TypeStrOffset); }
    size_t GetPosition() const { return m_Position; }
    const TypeTree* GetTree() const { return m_Tree; }

    // The next node when it lies one level deeper, else the end.
    TypeTreeIterator FirstChild() const;
    // The next node of the same level before any shallower one, else the end.
    TypeTreeIterator NextSibling() const;
    // The nearest earlier node one level up, else the end.
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastChild() const;
    size_t ChildCount() const;
    // Where the generator found the field, -1 when nothing was recorded.
    int32_t GetDataOffset() const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Position == other.m_Position);
    }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    size_t m_Position;
};

// Two names are equal as strings; two common strings are equal exactly when
// they are the same pointer.
inline bool TypeTreeNamesEqual(const char* a, const char* b)
{
    if (a == b)
        return true;
    if (IsCommonString(a) && IsCommonString(b))
        return false;
    return strcmp(a, b) == 0;
}

// True when the two subtrees describe the same stored layout: byte sizes,
// versions, names, type names and the alignment flag of every node agree, with
// the same number of children pairwise equal. Decides whether data stored
// under one tree can be read with the other's streamed reader.
bool CompareTypeTrees(const TypeTreeIterator& a, const TypeTreeIterator& b);

// Copies the characters up to the first NUL into `out` and moves the iterator
// past the NUL: 1. Without a NUL before `end` the characters up to `end` are
// copied, the iterator is left at `end` and the answer is 0.
int ReadCString(EngineString& out, const uint8_t*& iterator, const uint8_t* end);

// Characters before the first '.' (or the end) of a dotted field path.
size_t FirstPathComponentLength(const char* path);

/*
 * Keeps a type tree as a flat list of nodes in depth-first order, where the levels alone tell
 * which node belongs to which parent. Read fills it either from one flat block or from nested
 * records of other format versions, and the iterators then find parents, children and siblings by
 * scanning levels. Names are stored as offsets, marked by one bit as pointing into the shared
 * common table or else into the tree's own string buffer. Code that appends nodes must therefore
 * keep the depth-first order, and must not hold node references across an append.
 */
#include "Runtime/Serialize/Transfer/TypeTree.h"

#include <cstring>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"

namespace
{
const char kInvalidHeaderMessage[] = "Fatal error while reading file. Header is invalid!";

// The defaults matter for records that lack a field: a format 3 record has no index or meta flag,
// so its nodes keep -1 and 0 from here.
TypeTreeNode NewNode(int level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = (uint8_t)level;
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

uint32_t ReadWord(const uint8_t* at, bool swap)
{
    uint32_t value;
    // Copied rather than read through a cast pointer, because the names before the words of a
    // recursive record leave them at any alignment.
    memcpy(&value, at, 4);
    if (swap)
        SwapEndianBytes(value);
    return value;
}

// A NUL-terminated name at `iterator`; null, with the iterator unchanged, when
// no NUL lies before `end`.
const char* ReadRecordName(const uint8_t*& iterator, const uint8_t* end)
{
    // An empty rest may come with a null pointer, which memchr must not see.
    if (iterator == nullptr || iterator >= end)
        return nullptr;
    const void* nul = memchr(iterator, 0, (size_t)(end - iterator));
    if (nul == nullptr)
        return nullptr;
    const char* name = reinterpret_cast<const char*>(iterator);
    // One past the NUL, where the next name or the record's words begin.
    iterator = static_cast<const uint8_t*>(nul) + 1;
    return name;
}

// Old trees spell the 32-bit integers by width.
const char* CanonicalTypeName(const char* name)
{
    // Applied to recursive records before their names are interned; ReadFlat keeps type names as
    // stored.
    if (strcmp(name, "SInt32") == 0)
        return CommonString::k_int;
    if (strcmp(name, "UInt32") == 0)
        return CommonString::k_unsigned_int;
    return name;
}

// The 32-bit words after the names of one recursive record, by format version.
size_t RecursiveWordCount(int formatVersion)
{
    // Format 3 has byte size, array flag, version and child count. The others add index and meta
    // flag, which makes 6, and format 2 has one more word. The largest result, 7, is also the size
    // of the word array in ReadRecursive.
    if (formatVersion == 3)
        return 4;
    if (formatVersion == 2)
        return 7;
    return 6;
}
} // namespace

// The level and the array flag are single bytes and need no swap.
void SwapTypeTreeNodeBytes(TypeTreeNode& node)
{
    SwapEndianBytes(node.m_Version);
    SwapEndianBytes(node.m_TypeStrOffset);
    SwapEndianBytes(node.m_NameStrOffset);
    SwapEndianBytes(node.m_ByteSize);
    SwapEndianBytes(node.m_Index);
    SwapEndianBytes(node.m_MetaFlag);
}

TypeTree::TypeTree(MemoryLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // The root exists from the start, so position 0 is valid in a new or reset tree and
    // ReadRecursive can fill it without appending.
    m_Nodes.push_back(NewNode(0));
    m_Nodes[0].m_TypeStrOffset = 0;
    m_Nodes[0].m_NameStrOffset = 0;
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(NewNode(0));
}

// Returns a position, not a reference, because a later append may move the nodes. The level may be
// at most one deeper than that of the last node, or the iterators will not find the new node's
// parent.
size_t TypeTree::AppendNode(int level)
{
    m_Nodes.push_back(NewNode(level));
    return m_Nodes.size() - 1;
}

void TypeTree::SetByteOffset(size_t nodePosition, int32_t offset)
{
    // The gap is filled with -1, the answer for a node without an offset. Setting position 3 of an
    // empty list gives -1, -1, -1 and then the offset.
    if (m_ByteOffsets.size() <= nodePosition)
        m_ByteOffsets.resize_initialized(nodePosition + 1, -1);
    m_ByteOffsets[nodePosition] = offset;
}

void TypeTree::InternString(int32_t& offset, const char* name)
{
    // The common table is tried first, so a name found there takes no space in the tree's buffer.
    if (const char* common = ConstantStringTable::Find(name))
    {
        offset = (int32_t)(kCommonStringBit | (uint32_t)(common - kCommonStringTable));
        return;
    }
    size_t size = m_StringBuffer.size();
    const char* buffer = m_StringBuffer.data();
    // Walks the packed NUL-terminated entries from the front. With "ab" and "cde" stored in 7
    // bytes, a search for "cde" steps from 0 to 3 and yields 3, while a new name "x" is appended
    // at 7 and the buffer grows to 9.
    for (size_t position = 0; position < size;)
    {
        const char* entry = buffer + position;
        size_t length = strnlen(entry, size - position);
        if (strcmp(entry, name) == 0)
        {
            offset = (int32_t)position;
            return;
        }
        position += length + 1;
    }
    size_t length = strlen(name);
    m_StringBuffer.resize_uninitialized(size + length + 1);
    memcpy(m_StringBuffer.data() + size, name, length + 1);
    offset = (int32_t)size;
}

const char* TypeTree::GetString(int32_t offset) const
{
    uint32_t bits = (uint32_t)offset;
    if ((bits & kCommonStringBit) != 0)
    {
        // With the mark removed, the rest is an offset into the common table; one past its end
        // gives the empty name.
        bits &= ~kCommonStringBit;
        return bits < kCommonStringTableSize ? kCommonStringTable + bits : CommonString::k_Empty;
    }
    // A new tree's root names offset 0 of a still empty buffer.
    return bits < m_StringBuffer.size() ? m_StringBuffer.data() + bits : CommonString::k_Empty;
}

bool TypeTree::Read(const uint8_t*& iterator, const uint8_t* end, int formatVersion, bool swap)
{
    // The old content is gone even when reading fails. A failed recursive read can leave part of
    // the new tree behind, so the result is usable only on true.
    Reset();
    if (formatVersion == 10 || formatVersion >= 12)
        return ReadFlat(iterator, end, swap);
    // ReadRecursive moves its iterator as it goes; working on a copy leaves the caller's position
    // unchanged on failure.
    const uint8_t* cursor = iterator;
    if (!ReadRecursive(cursor, end, formatVersion, swap, 0, 1))
        return false;
    iterator = cursor;
    return true;
}

bool TypeTree::ReadFlat(const uint8_t*& iterator, const uint8_t* end, bool swap)
{
    if (end - iterator < 8)
        return false;
    // Two words, the nodes, then the string bytes. With 24-byte nodes, 2 nodes and 10 string bytes
    // need 8 + 48 + 10 = 66 bytes.
    uint32_t nodeCount = ReadWord(iterator, swap);
    uint32_t stringSize = ReadWord(iterator + 4, swap);
    // In 64 bits: a node count near 2^32 / 24 must not wrap into a small size.
    uint64_t needed = 8 + (uint64_t)nodeCount * sizeof(TypeTreeNode) + stringSize;
    if ((uint64_t)(end - iterator) < needed || nodeCount == 0)
        return false;

    // Nodes are swapped and checked in a local list, so a refused block leaves the tree with just
    // its reset root.
    dynamic_array<TypeTreeNode> nodes(GetLabel());
    nodes.resize_uninitialized(nodeCount);
    memcpy(nodes.data(), iterator + 8, (size_t)nodeCount * sizeof(TypeTreeNode));
    if (swap)
    {
        for (TypeTreeNode& node : nodes)
            SwapTypeTreeNodeBytes(node);
    }
    const uint8_t* strings = iterator + 8 + (size_t)nodeCount * sizeof(TypeTreeNode);
    // A final NUL guarantees that a name starting anywhere in the buffer ends inside it.
    if (stringSize != 0 && strings[stringSize - 1] != 0)
        return false;

    // Names are later looked up without bounds, and the iterators rely on the
    // depth-first level order: both are checked here, once.
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const TypeTreeNode& node = nodes[i];
        for (int32_t offset : {node.m_TypeStrOffset, node.m_NameStrOffset})
        {
            uint32_t bits = (uint32_t)offset;
            if ((bits & kCommonStringBit) != 0 ? (bits & ~kCommonStringBit) >= kCommonStringTableSize : bits >= stringSize)
                return false;
        }
        // Only the first node may be a root, and a level may rise by one at a time: 0, 1, 2, 1
        // passes, while 0, 2 is refused because the node at level 2 would have no parent.
        if (i == 0 ? node.m_Level != 0 : node.m_Level == 0 || node.m_Level > nodes[i - 1].m_Level + 1)
            return false;
    }

    m_Nodes.assign(nodes.begin(), nodes.end());
    m_StringBuffer.assign(reinterpret_cast<const char*>(strings), reinterpret_cast<const char*>(strings) + stringSize);
    iterator += needed;
    return true;
}

bool TypeTree::ReadRecursive(const uint8_t*& iterator, const uint8_t* end, int formatVersion, bool swap, size_t position, int depth)
{
    if (depth > kMaxRecursiveDepth)
    {
        LogError(kInvalidHeaderMessage);
        return false;
    }
    const char* typeName = ReadRecordName(iterator, end);
    if (typeName == nullptr)
        return false;
    const char* name = ReadRecordName(iterator, end);
    if (name == nullptr)
        return false;
    // Interning grows the string buffer and not the node list, so the references into m_Nodes hold
    // during these calls.
    InternString(m_Nodes[position].m_TypeStrOffset, CanonicalTypeName(typeName));
    InternString(m_Nodes[position].m_NameStrOffset, name);

    const size_t wordCount = RecursiveWordCount(formatVersion);
    if ((size_t)(end - iterator) < wordCount * 4)
        return false;
    uint32_t words[7];
    for (size_t i = 0; i < wordCount; ++i)
        words[i] = ReadWord(iterator + 4 * i, swap);
    iterator += wordCount * 4;

    // Good only until the first child is appended, which may move the nodes; the code below goes
    // through the position again.
    TypeTreeNode& node = m_Nodes[position];
    uint32_t childCount;
    node.m_ByteSize = (int32_t)words[0];
    if (formatVersion == 3)
    {
        node.m_IsArray = (uint8_t)words[1];
        node.m_Version = (int16_t)words[2];
        childCount = words[3];
    }
    else
    {
        // Version 2 carries one unused word after the byte size.
        const uint32_t* rest = formatVersion == 2 ? words + 2 : words + 1;
        node.m_Index = (int32_t)rest[0];
        node.m_IsArray = (uint8_t)rest[1];
        node.m_Version = (int16_t)rest[2];
        node.m_MetaFlag = rest[3];
        childCount = rest[4];
    }

    // Each child record takes at least its two NULs and its words, so a count
    // the remaining bytes cannot hold is damage, refused before any work.
    const uint64_t smallestChild = 2 + wordCount * 4;
    // In format 3 the smallest child takes 2 + 16 = 18 bytes, so with 100 bytes left a count of 5
    // passes and 6 is refused.
    if (childCount > kMaxRecursiveChildren || (uint64_t)childCount * smallestChild > (uint64_t)(end - iterator))
    {
        LogError(kInvalidHeaderMessage);
        return false;
    }
    const int childLevel = m_Nodes[position].m_Level + 1;
    for (uint32_t i = 0; i < childCount; ++i)
    {
        // Appending a child just before reading its own record puts its descendants between it and
        // the next sibling, which is the depth-first order the iterators need.
        size_t child = AppendNode(childLevel);
        if (!ReadRecursive(iterator, end, formatVersion, swap, child, depth + 1))
            return false;
    }
    return true;
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    // In depth-first order a first child can only be the very next node.
    size_t next = m_Position + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Position].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_Position].m_Level;
    size_t next = m_Position + 1;
    // Skips the descendants of this node. With levels 0, 1, 2, 2, 1 the sibling of node 1 is node
    // 4; a shallower node or the end of the list means there is none.
    while (next < nodes.size() && nodes[next].m_Level > level)
        ++next;
    if (next < nodes.size() && nodes[next].m_Level == level)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_Position].m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The nearest earlier node one level up is the parent, since nodes between it and this one are
    // siblings or their descendants.
    for (size_t i = m_Position; i-- > 0;)
    {
        if (nodes[i].m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastChild() const
{
    TypeTreeIterator child = FirstChild();
    if (child.IsNull())
        return child;
    // Each step scans over a sibling's whole subtree, so the cost grows with all the nodes below
    // this one and not just its children.
    for (TypeTreeIterator next = child.NextSibling(); !next.IsNull(); next = next.NextSibling())
        child = next;
    return child;
}

size_t TypeTreeIterator::ChildCount() const
{
    size_t count = 0;
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++count;
    return count;
}

int32_t TypeTreeIterator::GetDataOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->ByteOffsets();
    // The offset list may be shorter than the node list, as it grows only when an offset is set.
    return m_Position < offsets.size() ? offsets[m_Position] : -1;
}

bool CompareTypeTrees(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& nodeA = a.GetNode();
    const TypeTreeNode& nodeB = b.GetNode();
    // Compares what decides how the data are laid out and named. Index, array flag and the other
    // meta flags may differ without making the trees unequal.
    if (nodeA.m_ByteSize != nodeB.m_ByteSize || nodeA.m_Version != nodeB.m_Version ||
        (nodeA.m_MetaFlag & kAlignBytesFlag) != (nodeB.m_MetaFlag & kAlignBytesFlag) ||
        !TypeTreeNamesEqual(a.GetName(), b.GetName()) || !TypeTreeNamesEqual(a.GetTypeName(), b.GetTypeName()))
        return false;
    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    while (!childA.IsNull() && !childB.IsNull())
    {
        if (!CompareTypeTrees(childA, childB))
            return false;
        childA = childA.NextSibling();
        childB = childB.NextSibling();
    }
    // Both child lists must end together, so an extra child at the end of one tree makes them
    // differ.
    return childA.IsNull() && childB.IsNull();
}

// Returns 1 when a NUL ended the string and 0 when the data ran out first. From the bytes a, b,
// NUL, c the first call gives "ab" and 1, the second gives "c" and 0 with the iterator at the end.
int ReadCString(EngineString& out, const uint8_t*& iterator, const uint8_t* end)
{
    const void* nul = iterator < end ? memchr(iterator, 0, (size_t)(end - iterator)) : nullptr;
    const uint8_t* stop = nul != nullptr ? static_cast<const uint8_t*>(nul) : end;
    if (stop > iterator)
        out.assign(reinterpret_cast<const char*>(iterator), (size_t)(stop - iterator));
    else
        out.clear();
    if (nul == nullptr)
    {
        iterator = end;
        return 0;
    }
    iterator = stop + 1;
    return 1;
}

size_t FirstPathComponentLength(const char* path)
{
    // For "m_Pos.x" the result is 5; a path without a dot counts whole, and one that starts with a
    // dot gives 0.
    const char* dot = strchr(path, '.');
    return dot != nullptr ? (size_t)(dot - path) : strlen(path);
}

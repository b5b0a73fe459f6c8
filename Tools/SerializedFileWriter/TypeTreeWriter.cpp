/*
 * Writes type trees in their stored forms and reverses the byte order of object data by following
 * such a tree. WriteTypeTree chooses between one flat block and a depth-first recursion; both
 * build the output by appending, with words swapped on the way. ByteSwapObjectData starts a
 * SwapWalk at the root, and one position, passed by reference through the recursion, moves over
 * the data as nodes are visited. That walk changes the data in place and stops at the first node
 * that does not fit.
 */
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

#include <cstring>

#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"

namespace
{
// Reverses `size` bytes in place: a value of a size known only from the tree.
void SwapEndianBytesAt(uint8_t* bytes, size_t size)
{
    // The size must be at least 1, because size - 1 would wrap at 0; callers pass 2, 4 or 8. With
    // 4, bytes 0 and 3 trade places, then 1 and 2.
    for (size_t i = 0, j = size - 1; i < j; ++i, --j)
    {
        uint8_t t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

// The source must not lie inside the output array, which may move when it grows.
void AppendBytes(dynamic_array<uint8_t>& out, const void* bytes, size_t size)
{
    size_t at = out.size();
    out.resize_uninitialized(at + size, true);
    memcpy(out.data() + at, bytes, size);
}

// Takes the host's order as little-endian: 1 is stored as 01 00 00 00, or as 00 00 00 01 when
// bigEndian is set.
void AppendWord(dynamic_array<uint8_t>& out, uint32_t value, bool bigEndian)
{
    if (bigEndian)
        SwapEndianBytes(value);
    AppendBytes(out, &value, 4);
}

// The terminating zero is written too, as it alone marks where the name ends.
void AppendName(dynamic_array<uint8_t>& out, const char* name)
{
    AppendBytes(out, name, strlen(name) + 1);
}

// Emits a node before its children. After the two names come 4 words for version 3, 7 for version
// 2 and 6 for the others, the child count last.
void WriteRecursive(const TypeTreeIterator& node, int formatVersion, bool bigEndian, dynamic_array<uint8_t>& out)
{
    const TypeTreeNode& n = node.GetNode();
    AppendName(out, node.GetTypeName());
    AppendName(out, node.GetName());
    const uint32_t childCount = (uint32_t)node.ChildCount();
    AppendWord(out, (uint32_t)n.m_ByteSize, bigEndian);
    if (formatVersion == 3)
    {
        AppendWord(out, n.m_IsArray, bigEndian);
        AppendWord(out, (uint32_t)(int32_t)n.m_Version, bigEndian);
    }
    else
    {
        // Version 2 has one more word here, written as zero; leaving it out would shift every word
        // after it.
        if (formatVersion == 2)
            AppendWord(out, 0, bigEndian);
        AppendWord(out, (uint32_t)n.m_Index, bigEndian);
        AppendWord(out, n.m_IsArray, bigEndian);
        AppendWord(out, (uint32_t)(int32_t)n.m_Version, bigEndian);
        AppendWord(out, n.m_MetaFlag, bigEndian);
    }
    AppendWord(out, childCount, bigEndian);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        WriteRecursive(child, formatVersion, bigEndian, out);
}

void WriteFlat(const TypeTree& tree, bool bigEndian, dynamic_array<uint8_t>& out)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    const dynamic_array<char>& strings = tree.StringBuffer();
    AppendWord(out, (uint32_t)nodes.size(), bigEndian);
    AppendWord(out, (uint32_t)strings.size(), bigEndian);
    // Each node is copied, so swapping it leaves the tree itself unchanged.
    for (TypeTreeNode node : nodes)
    {
        if (bigEndian)
            SwapTypeTreeNodeBytes(node);
        AppendBytes(out, &node, sizeof(node));
    }
    if (!strings.empty())
        AppendBytes(out, strings.data(), strings.size());
}

// Holds what stays fixed during a walk. The position never passes size, which keeps size -
// position from wrapping in the checks.
struct SwapWalk
{
    uint8_t* data;
    size_t size;
    bool dataIsBigEndian;

    bool Walk(const TypeTreeIterator& node, size_t& position) const
    {
        const TypeTreeNode& n = node.GetNode();
        if (n.m_IsArray)
        {
            if (!WalkArray(node, position))
                return false;
        }
        else if (node.FirstChild().IsNull())
        {
            // A leaf needs a known size, so a negative one fails here, as does one larger than the
            // bytes left.
            if (n.m_ByteSize < 0 || (size_t)n.m_ByteSize > size - position)
                return false;
            // Leaves of other sizes are stepped over unchanged.
            if (n.m_ByteSize == 2 || n.m_ByteSize == 4 || n.m_ByteSize == 8)
                SwapEndianBytesAt(data + position, (size_t)n.m_ByteSize);
            position += (size_t)n.m_ByteSize;
        }
        else if (strcmp(node.GetTypeName(), "ColorRGBA") == 0 && n.m_ByteSize == 4)
        {
            // A 32-bit colour is four single bytes in memory order, in every file.
            if (size - position < 4)
                return false;
            position += 4;
        }
        else
        {
            // A node with children takes its length from them; its own byte size is not consulted.
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
                if (!Walk(child, position))
                    return false;
        }
        if ((n.m_MetaFlag & kAlignBytesFlag) != 0)
        {
            // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. Padding that would run
            // past the end fails the walk.
            size_t aligned = (position + 3) & ~(size_t)3;
            if (aligned > size)
                return false;
            position = aligned;
        }
        return true;
    }

    bool WalkArray(const TypeTreeIterator& array, size_t& position) const
    {
        // An array node has the count as its first child and the element description as its
        // second. The count is handled here rather than by Walk, so flags on its node have no
        // effect.
        TypeTreeIterator sizeNode = array.FirstChild();
        TypeTreeIterator element = sizeNode.IsNull() ? sizeNode : sizeNode.NextSibling();
        if (element.IsNull() || size - position < 4)
            return false;
        // The count is copied out before the stored bytes are reversed. With big-endian data, 00
        // 00 00 03 gives a count of 3 and is left as 03 00 00 00.
        uint32_t count;
        memcpy(&count, data + position, 4);
        if (dataIsBigEndian)
            SwapEndianBytes(count);
        SwapEndianBytesAt(data + position, 4);
        position += 4;
        // Elements of variable size hold at least an array count each; empty
        // elements are refused counts beyond the bytes left, so no count spins.
        const int32_t elementSize = element.GetNode().m_ByteSize;
        // In 64 bits the product cannot overflow. A count of 1000 with 4-byte elements needs 4000
        // bytes, so it is refused at once if 100 remain.
        const uint64_t least = elementSize < 0 ? 4 : elementSize == 0 ? 1 : (uint64_t)elementSize;
        if ((uint64_t)count * least > size - position)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!Walk(element, position))
                return false;
        return true;
    }
};
} // namespace

void WriteTypeTree(const TypeTree& tree, int formatVersion, bool bigEndian, dynamic_array<uint8_t>& out)
{
    // Version 11 lies between the flat ones and still takes the recursive form.
    if (formatVersion == 10 || formatVersion >= 12)
        WriteFlat(tree, bigEndian, out);
    else
        WriteRecursive(TypeTreeIterator(tree), formatVersion, bigEndian, out);
}

bool ByteSwapObjectData(const TypeTreeIterator& root, uint8_t* data, size_t size, bool dataIsBigEndian, size_t* consumed)
{
    SwapWalk walk{data, size, dataIsBigEndian};
    size_t position = 0;
    // Success means the tree was satisfied, not that all bytes were used; a caller that needs an
    // exact fit compares consumed with size.
    bool ok = walk.Walk(root, position);
    if (consumed != nullptr)
        *consumed = position;
    return ok;
}

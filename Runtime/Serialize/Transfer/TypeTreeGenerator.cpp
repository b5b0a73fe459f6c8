/*
 * Builds a type tree by running an object's transfer calls and noting a node for each field begun.
 * Nodes are appended depth first and their positions pushed on a stack, whose top becomes the
 * parent of the next field. Closing a node adds its size and alignment mark to the parent, so a
 * record's totals are complete once it closes. Begin and end calls must pair up, and Align must
 * come after the end of the field it concerns.
 */
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

TypeTreeGenerator::TypeTreeGenerator(TypeTree& tree, TransferInstructionFlags flags, const void* object, size_t objectSize)
    : TransferBase(flags, tree.GetLabel()), m_Tree(tree), m_Current(kNoNode), m_OpenNodes(kMemTempAlloc),
      m_Object(static_cast<const uint8_t*>(object)), m_ObjectSize(objectSize), m_SecondaryStart(nullptr),
      m_SecondarySize(0), m_NextIndex(0), m_InsideTypelessData(false)
{
    m_OpenNodes.reserve(16);
}

void TypeTreeGenerator::SetSecondaryRange(const void* start, size_t size)
{
    m_SecondaryStart = static_cast<const uint8_t*>(start);
    m_SecondarySize = size;
}

void TypeTreeGenerator::RecordByteOffset(size_t position, const void* data)
{
    const uint8_t* address = static_cast<const uint8_t*>(data);
    if (address == nullptr || m_Object == nullptr)
        return;
    // Addresses in neither range, such as those of temporary array elements, record nothing. An
    // address 24 bytes into the second range is recorded as 0x80000018.
    if (address >= m_Object && address < m_Object + m_ObjectSize)
        m_Tree.SetByteOffset(position, (int32_t)(address - m_Object));
    else if (m_SecondaryStart != nullptr && address >= m_SecondaryStart && address < m_SecondaryStart + m_SecondarySize)
        m_Tree.SetByteOffset(position, (int32_t)((uint32_t)(address - m_SecondaryStart) | kCommonStringBit));
}

void TypeTreeGenerator::BeginTransfer(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags)
{
    size_t position;
    if (m_Current == kNoNode)
    {
        // The tree already holds its root, so the first node fills position 0 instead of being
        // appended.
        position = 0;
        m_Tree.Nodes()[0].m_MetaFlag = metaFlags;
        m_HasRoot = true;
    }
    else
    {
        const TypeTreeNode& parent = Current();
        const uint32_t inherited = (metaFlags | parent.m_MetaFlag) & ~(uint32_t)kAnyChildUsesAlignBytesFlag;
        // Appending may move the node storage: the parent's flags are read before it, and the new
        // node is reached by position afterwards.
        position = m_Tree.AppendNode(parent.m_Level + 1);
        m_Tree.Nodes()[position].m_MetaFlag = inherited;
    }
    m_Tree.InternString(m_Tree.Nodes()[position].m_TypeStrOffset, typeName);
    m_Tree.InternString(m_Tree.Nodes()[position].m_NameStrOffset, name);
    TypeTreeNode& node = m_Tree.Nodes()[position];
    node.m_ByteSize = 0;
    // An excluded node takes no number, so the next counted field follows on without a gap.
    if ((node.m_MetaFlag & kDebugPropertyMask) != 0 && (m_Flags & kSerializeDebugProperties) != 0)
        node.m_Index = -1;
    else
        node.m_Index = m_NextIndex++;
    RecordByteOffset(position, data);
    m_OpenNodes.push_back(position);
    m_Current = position;
}

void TypeTreeGenerator::EndTransfer()
{
    if (m_OpenNodes.empty())
        return;
    const size_t closed = m_OpenNodes.back();
    m_OpenNodes.pop_back();
    m_Current = m_OpenNodes.empty() ? kNoNode : m_OpenNodes.back();
    if (m_Current == kNoNode)
        return;
    const TypeTreeNode node = m_Tree.Nodes()[closed];
    TypeTreeNode& parent = Current();
    // A variable size is sticky: closing 4 and 8 into a parent gives 12, but one child of -1 makes
    // the parent -1, whatever closes after it.
    parent.m_ByteSize = parent.m_ByteSize == -1 || node.m_ByteSize == -1 ? -1 : parent.m_ByteSize + node.m_ByteSize;
    if ((node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
        parent.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeGenerator::BeginArrayTransfer(const char* name, const char* typeName, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    Current().m_IsArray = 1;
    int32_t size = 0;
    Transfer(size, "size");
}

void TypeTreeGenerator::EndArrayTransfer()
{
    // The children have added up to the count and one element, 4 + 1 for bytes. -1 must replace
    // that before closing, so that the enclosing records become variable too.
    Current().m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeGenerator::Align()
{
    if (m_Current == kNoNode)
        return;
    TypeTreeIterator last = TypeTreeIterator(&m_Tree, m_Current).LastChild();
    if (last.IsNull())
        return;
    m_Tree.Nodes()[last.GetPosition()].m_MetaFlag |= kAlignBytesFlag;
    Current().m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

bool TypeTreeGenerator::TransferPPtr(int32_t& instanceID)
{
    (void)instanceID;
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID", kHideInEditorMask);
    Transfer(pathID, "m_PathID", kHideInEditorMask);
    return false;
}

void TypeTreeGenerator::TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags)
{
    (void)size;
    BeginArrayTransfer(name, "TypelessData", metaFlags);
    // Stays set after the return, until TransferTypelessData clears it.
    m_InsideTypelessData = true;
    uint8_t element = 0;
    Transfer(element, "data");
    EndArrayTransfer();
    Align();
}

void TypeTreeGenerator::TransferTypelessData(uint32_t size, const void* data, TransferMetaFlags metaFlags)
{
    (void)size;
    (void)data;
    (void)metaFlags;
    m_InsideTypelessData = false;
}

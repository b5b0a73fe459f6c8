/*
 * Reads objects whose stored layout may differ from the one asked for, finding fields by name in
 * the stored type tree. SetupRead attaches a tree and a memo of facts about it; BeginTransfer then
 * finds a child of the innermost open field, works out its stream position by skipping the
 * siblings before it, and pushes an entry that EndTransfer pops. Lookups resume at the last field
 * found, so reading in stored order takes a single pass. Type mismatches go to converters and
 * changed names to rename registries, which are shared by the readers and created on first need.
 */
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Serialize/Transfer/LocalIdentifierHooks.h"

namespace
{
// The map stores the key pointers, not copies of their text, so registered type names must outlive
// their entries.
typedef std::pair<const char*, const char*> TypePair;
typedef std::map<TypePair, ConversionFunction*, CStringPairLess,
    stl_allocator<std::pair<const TypePair, ConversionFunction*>, kMemSerialization>>
    ConverterMap;

ConverterMap* s_Converters = nullptr;
FieldRenameRegistry* s_Renames = nullptr;

// The engine's former field names, keyed by the type that holds the field.
struct FieldRenameRow
{
    const char* typeName;
    const char* formerName;
    const char* currentName;
};
// A request for m_Mesh in a MeshFilter also accepts a stored m_LodMesh. One current name may have
// several rows, since the registry keeps a set of former names for it.
const FieldRenameRow kEngineFieldRenames[] = {
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
    {"Light", "m_IndirectIntensity", "m_BounceIntensity"},
    {"CharacterInfo", "width", "advance"},
    {"RectTransform", "m_Position", "m_AnchoredPosition"},
    {"Camera", "is ortho graphic", "orthographic"},
    {"StateConstant", "m_ID", "m_PathID"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
    {"PhysicMaterial", "bouncyness", "bounciness"},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"SkinnedMeshRenderer", "m_LodMesh", "m_Mesh"},
    {"SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen"},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier"},
    {"PlayerSettings", "iPhoneBundleVersion", "bundleVersion"},
    {"PlayerSettings", "enableHWStatistics", "submitAnalytics"},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
};
static_assert(sizeof(kEngineFieldRenames) / sizeof(kEngineFieldRenames[0]) == 27, "27 engine field renames");

void CreateRegistriesCallback(void*)
{
    CreateTypeTreeReaderRegistries();
}
void DestroyRegistriesCallback(void*)
{
    DestroyTypeTreeReaderRegistries();
}
RegisterRuntimeInitializeAndCleanup s_RegistriesRecord(CreateRegistriesCallback, DestroyRegistriesCallback);

// Stored values of these types are read as their own width and sign.
template<class Stored, class Requested>
int ConvertStoredValue(void* data, TypeTreeReader& reader)
{
    // A stored bool is one byte of any value; reading it as a bool would be undefined.
    typedef std::conditional_t<std::is_same_v<Stored, bool>, uint8_t, Stored> StoredBits;
    StoredBits stored = 0;
    reader.ReadStoredValue(stored);
    Requested& out = *static_cast<Requested*>(data);
    // Asking for a bool tests the whole stored value, while other targets take a plain cast: a
    // stored int of 256 becomes true as a bool but 0 as a UInt8.
    if constexpr (std::is_same_v<Requested, bool>)
        out = stored != 0;
    else if constexpr (std::is_same_v<Stored, bool>)
        out = (Requested)(stored != 0 ? 1 : 0);
    else
        out = static_cast<Requested>(stored);
    return 1;
}

template<class Stored>
void RegisterIntegerConversionsFrom(const char* storedType)
{
    RegisterTypeTreeConverter(storedType, "UInt64", &ConvertStoredValue<Stored, uint64_t>);
    RegisterTypeTreeConverter(storedType, "SInt64", &ConvertStoredValue<Stored, int64_t>);
    RegisterTypeTreeConverter(storedType, "int", &ConvertStoredValue<Stored, int32_t>);
    RegisterTypeTreeConverter(storedType, "unsigned int", &ConvertStoredValue<Stored, uint32_t>);
    RegisterTypeTreeConverter(storedType, "UInt16", &ConvertStoredValue<Stored, uint16_t>);
    RegisterTypeTreeConverter(storedType, "SInt16", &ConvertStoredValue<Stored, int16_t>);
    RegisterTypeTreeConverter(storedType, "UInt8", &ConvertStoredValue<Stored, uint8_t>);
    RegisterTypeTreeConverter(storedType, "SInt8", &ConvertStoredValue<Stored, int8_t>);
    RegisterTypeTreeConverter(storedType, "bool", &ConvertStoredValue<Stored, bool>);
}
} // namespace

// ---------------------------------------------------------------- registries

const char* FieldRenameRegistry::Keep(const char* name)
{
    if (!m_CopyNames)
        return name;
    // The returned pointer becomes part of a map key or a set member, so m_Copies must keep its
    // strings in place as it grows.
    m_Copies.emplace_back(name);
    return m_Copies.back().c_str();
}

void FieldRenameRegistry::Register(const char* typeName, const char* formerName, const char* currentName)
{
    auto found = m_Names.find(Key(typeName, currentName));
    if (found == m_Names.end())
        found = m_Names.emplace(Key(Keep(typeName), Keep(currentName)), NameSet()).first;
    if (found->second.find(formerName) == found->second.end())
        found->second.insert(Keep(formerName));
    // Counts up even when the name was known. Readers mix this number into their rename state,
    // which makes them drop remembered failed lookups.
    ++m_Generation;
}

const FieldRenameRegistry::NameSet* FieldRenameRegistry::Find(const char* typeName, const char* currentName) const
{
    auto found = m_Names.find(Key(typeName, currentName));
    return found != m_Names.end() ? &found->second : nullptr;
}

size_t FieldRenameRegistry::Count() const
{
    size_t count = 0;
    for (const auto& entry : m_Names)
        count += entry.second.size();
    return count;
}

void FieldRenameRegistry::Clear()
{
    m_Names.clear();
    m_Copies.clear();
    // The generation moves on instead of returning to zero, so a state noted before the clearing
    // does not match afterwards.
    ++m_Generation;
}

// Repeated calls leave existing registries alone. New ones start with the engine's renames but
// with no converters, which RegisterTypeTreeConversions adds.
void CreateTypeTreeReaderRegistries()
{
    if (s_Converters == nullptr)
        s_Converters = new (NewWithLabel(sizeof(ConverterMap), kMemSerialization, 16, __FILE__, __LINE__)) ConverterMap();
    if (s_Renames == nullptr)
    {
        s_Renames = new (NewWithLabel(sizeof(FieldRenameRegistry), kMemSerialization, 16, __FILE__, __LINE__)) FieldRenameRegistry();
        for (const FieldRenameRow& row : kEngineFieldRenames)
            s_Renames->Register(row.typeName, row.formerName, row.currentName);
    }
}

void DestroyTypeTreeReaderRegistries()
{
    // Released under the label they were allocated with. Clearing the pointers lets lookups answer
    // null and a later registration create the registries again.
    KemraDeleteWithLabel(s_Converters, kMemSerialization);
    s_Converters = nullptr;
    KemraDeleteWithLabel(s_Renames, kMemSerialization);
    s_Renames = nullptr;
}

FieldRenameRegistry* GetFieldRenameRegistry()
{
    return s_Renames;
}

void RegisterFieldRename(const char* typeName, const char* formerName, const char* currentName)
{
    CreateTypeTreeReaderRegistries();
    s_Renames->Register(typeName, formerName, currentName);
}

void RegisterTypeTreeConverter(const char* storedType, const char* requestedType, ConversionFunction* converter)
{
    CreateTypeTreeReaderRegistries();
    (*s_Converters)[TypePair(storedType, requestedType)] = converter;
}

ConversionFunction* FindTypeTreeConverter(const char* storedType, const char* requestedType)
{
    if (s_Converters == nullptr)
        return nullptr;
    auto found = s_Converters->find(TypePair(storedType, requestedType));
    return found != s_Converters->end() ? found->second : nullptr;
}

void ClearTypeTreeConverters()
{
    if (s_Converters != nullptr)
        s_Converters->clear();
}

size_t GetTypeTreeConverterCount()
{
    return s_Converters != nullptr ? s_Converters->size() : 0;
}

// For a pair not registered, FindTypeTreeConverter answers null, and BeginTransfer then reports a
// mismatch with no converter to call.
void RegisterTypeTreeConversions()
{
    RegisterTypeTreeConverter("float", "double", &ConvertStoredValue<float, double>);
    RegisterTypeTreeConverter("double", "float", &ConvertStoredValue<double, float>);
    RegisterTypeTreeConverter("int", "float", &ConvertStoredValue<int32_t, float>);
    RegisterIntegerConversionsFrom<uint64_t>("UInt64");
    RegisterIntegerConversionsFrom<int32_t>("int");
    RegisterIntegerConversionsFrom<uint32_t>("unsigned int");
    RegisterIntegerConversionsFrom<uint16_t>("UInt16");
    RegisterIntegerConversionsFrom<int16_t>("SInt16");
    RegisterIntegerConversionsFrom<uint8_t>("UInt8");
    RegisterIntegerConversionsFrom<int8_t>("SInt8");
    RegisterIntegerConversionsFrom<bool>("bool");
}

// -------------------------------------------------------------------- reader

TypeTreeReader::TypeTreeReader()
    : m_Tree(nullptr), m_Root(0), m_OwnMemo(kMemSerialization), m_Memo(&m_OwnMemo), m_ConverterNode(kNoNode), m_ConverterType(nullptr), m_Converter(nullptr), m_BasePosition(0),
      m_DataSize(0), m_Positions(kMemSerialization), m_Arrays(kMemSerialization), m_TypelessPosition(0),
      m_OwnRenames(nullptr), m_FormerNames(nullptr), m_FieldEnded(false)
{
    m_Positions.reserve(64);
    m_Arrays.reserve(64);
}

// Must run before an object's transfers. The root may be an inner node, but its iterator must have
// a tree, since the memo check reads the nodes at once. The tree is borrowed and must outlast the
// reading.
CachedReader& TypeTreeReader::SetupRead(const TypeTreeIterator& storedRoot, uint64_t basePosition, uint64_t dataSize,
    TransferInstructionFlags flags, MemoryLabel label, TypeTreeReadMemo* memo)
{
    m_Tree = storedRoot.GetTree();
    m_Root = storedRoot.GetPosition();
    m_BasePosition = basePosition;
    m_DataSize = dataSize;
    m_Flags = flags;
    m_MemLabel = label;
    m_Positions.clear();
    m_Arrays.clear();
    m_Memo = memo != nullptr ? memo : &m_OwnMemo;
    // A caller's memo is reused when tree address, node storage and node count agree; the reader's
    // own is rebuilt on each call. Nodes edited in place would pass this test, so a tree with a
    // live memo must not be altered.
    if (memo == nullptr || memo->tree != m_Tree || memo->nodes != m_Tree->Nodes().data() ||
        memo->nodeCount != m_Tree->Nodes().size())
        BuildMemo();
    // Converters may be registered between two objects: looked up afresh.
    m_ConverterNode = kNoNode;
    m_TypelessPosition = 0;
    m_FieldEnded = false;
    return m_Cache;
}

// Covers the whole tree and not just the part under m_Root, so one memo serves different roots of
// the same tree. The sibling links let a lookup step over a child without scanning its
// descendants.
void TypeTreeReader::BuildMemo()
{
    TypeTreeReadMemo& memo = *m_Memo;
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const size_t count = nodes.size();
    memo.firstChild.resize_uninitialized(count);
    memo.nextSibling.resize_uninitialized(count);
    memo.minimumBytes.resize_uninitialized(count);
    // Nodes are stored depth first. `open[k]` is the last node of level k
    // that no shallower node has followed yet: the one whose next sibling a
    // node of level k would be. Only levels up to `deepest` are meaningful.
    uint32_t open[256];
    int deepest = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const int level = nodes[i].m_Level;
        memo.firstChild[i] = i + 1 < count && nodes[i + 1].m_Level == level + 1 ? (uint32_t)(i + 1) : TypeTreeReadMemo::kNone;
        memo.nextSibling[i] = TypeTreeReadMemo::kNone;
        // With levels 0, 1, 2, 1, the last node finds node 1 in open[1] and becomes its next
        // sibling. Setting deepest back to 1 then retires the level 2 entry, so a later node of
        // level 2 starts a new group instead of joining the old one.
        if (level <= deepest)
        {
            if (open[level] != TypeTreeReadMemo::kNone)
                memo.nextSibling[open[level]] = (uint32_t)i;
        }
        else
        {
            // Levels jumped over have no open node; without this their entries would hold
            // leftovers and link unrelated nodes.
            for (int k = deepest + 1; k < level; ++k)
                open[k] = TypeTreeReadMemo::kNone;
        }
        open[level] = (uint32_t)i;
        deepest = level;
    }
    // Children follow their parent: from the last node back, every child's
    // least size is known before its parent's.
    for (size_t i = count; i-- > 0;)
    {
        const TypeTreeNode& n = nodes[i];
        uint64_t bytes = 0;
        // The least size leaves out padding, which may be zero bytes, and takes an array as its
        // 4-byte count alone. A record of an int and an array needs at least 4 + 4 = 8 bytes. Too
        // large a value here would make CheckedCount reject good data.
        if (n.m_ByteSize >= 0 && (n.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
            bytes = (uint64_t)n.m_ByteSize;
        else if (n.m_IsArray)
            bytes = 4;
        else
            for (uint32_t child = memo.firstChild[i]; child != TypeTreeReadMemo::kNone; child = memo.nextSibling[child])
                bytes += memo.minimumBytes[child];
        memo.minimumBytes[i] = bytes;
    }
    for (dynamic_array<const char*>* names : {&memo.matchedName, &memo.matchedType})
    {
        names->clear();
        names->resize_initialized(count, nullptr);
    }
    for (dynamic_array<const char*>* names : {&memo.mismatchedName, &memo.absentName, &memo.absentType})
    {
        names->clear();
        names->resize_initialized(2 * count, nullptr);
    }
    memo.layoutMatches.clear();
    memo.skipStart.clear();
    memo.skipStart.resize_initialized(count, TypeTreeReadMemo::kNone);
    memo.skipSteps.clear();
    memo.tree = m_Tree;
    memo.nodes = nodes.data();
    memo.nodeCount = count;
}

// Settles repeated lookups by pointer before comparing text: the last match or either of the last
// two misses is answered at once. This requires a name pointer to keep the same text for as long
// as the memo lives.
bool TypeTreeReader::NameMatches(size_t node, const char* name)
{
    if (m_Memo->matchedName[node] == name)
        return true;
    const char** mismatched = &m_Memo->mismatchedName[2 * node];
    if (mismatched[0] == name || mismatched[1] == name)
        return false;
    if (!TypeTreeNamesEqual(NameOf(node), name))
    {
        mismatched[1] = mismatched[0];
        mismatched[0] = name;
        return false;
    }
    m_Memo->matchedName[node] = name;
    return true;
}

bool TypeTreeReader::TypeMatches(size_t node, const char* typeName)
{
    if (m_Memo->matchedType[node] == typeName)
        return true;
    if (!TypeTreeNamesEqual(TypeOf(node), typeName))
        return false;
    m_Memo->matchedType[node] = typeName;
    return true;
}

// True when the bytes a node takes depend on the data or on its position. A one-byte value with
// the align flag takes between 1 and 4 bytes, since its size leaves out the padding.
bool TypeTreeReader::NeedsWalk(size_t node) const
{
    const TypeTreeNode& n = Node(node);
    // Any negative size is variable: a damaged tree must never move a position backwards.
    return n.m_ByteSize < 0 || (n.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) != 0;
}

// An array's children are its size and then its element, so the element is the second child;
// kNoNode when the tree lacks either.
size_t TypeTreeReader::ElementOf(size_t arrayNode) const
{
    size_t first = FirstChildOf(arrayNode);
    return first == kNoNode ? kNoNode : NextSiblingOf(first);
}

uint64_t TypeTreeReader::MinimumStreamBytes(size_t node) const
{
    return m_Memo->minimumBytes[node];
}

uint64_t TypeTreeReader::CurrentRenameState() const
{
    // Each registry's address and generation: any registration, clearing or
    // replacement changes the answer.
    uint64_t state = 0;
    for (const FieldRenameRegistry* registry : {m_OwnRenames, static_cast<const FieldRenameRegistry*>(s_Renames)})
        state = state * 1000003u ^ (reinterpret_cast<uintptr_t>(registry) + (registry != nullptr ? registry->GetGeneration() : 0));
    return state;
}

uint32_t TypeTreeReader::ReadCountAt(uint64_t position)
{
    uint32_t count = 0;
    m_Cache.ReadAt(count, position);
    if (SwapsEndianness())
        SwapEndianBytes(count);
    return count;
}

// Answers the count, or 0 when the data cannot hold that many elements of the least size. A
// damaged count of 4,000,000,000 would otherwise drive a loop of that length in Skip.
uint32_t TypeTreeReader::CheckedCount(uint32_t count, size_t elementNode, uint64_t position)
{
    if (count == 0)
        return 0;
    // Elements of no bytes at all still cost a step each: count them as one.
    uint64_t least = elementNode == kNoNode ? 1 : MinimumStreamBytes(elementNode);
    if (least == 0)
        least = 1;
    if (!m_Cache.CheckRange(position, (uint64_t)count * least))
        return 0;
    return count;
}

// Needs the array itself as the innermost open field, with its elements starting after the 4-byte
// count. A negative stored size turns into 2147483648 or more and is measured against the data
// like any other huge count.
size_t TypeTreeReader::CheckedArrayCount(int32_t stored)
{
    const PositionEntry& array = m_Positions.back();
    return CheckedCount((uint32_t)stored, ElementOf(array.node), array.position + 4);
}

// Answers the position just after the node stored at the given one, reading nothing from the
// stream but array counts. The node's steps are made on first use and run in a flat loop;
// recursion is kept for elements whose own length varies.
uint64_t TypeTreeReader::Skip(size_t node, uint64_t position)
{
    uint32_t step = m_Memo->skipStart[node];
    if (step == TypeTreeReadMemo::kNone)
        step = MakeSkipWalk(node);
    for (;; ++step)
    {
        // A copy: an element's walk made below may move the steps.
        const TypeTreeReadMemo::SkipStep at = m_Memo->skipSteps[step];
        switch (at.kind)
        {
            case TypeTreeReadMemo::kSkipEnd:
                return position;
            case TypeTreeReadMemo::kSkipBytes:
                position += at.bytes;
                break;
            case TypeTreeReadMemo::kSkipAlign:
                // Rounds up to a multiple of 4 of the stream position, not of the distance from
                // the field's start: 13 becomes 16 and 16 stays.
                position = (position + 3) & ~(uint64_t)3;
                break;
            case TypeTreeReadMemo::kSkipArray:
            {
                uint32_t count = ReadCountAt(position);
                position += 4;
                if (at.element == TypeTreeReadMemo::kNone)
                    break;
                // A count that does not fit becomes 0, so the walk goes on right behind the count.
                count = CheckedCount(count, at.element, position);
                // kNone marks elements that must be walked one by one. Otherwise 100 elements of
                // 12 bytes are passed in one addition of 1200.
                if (at.bytes == TypeTreeReadMemo::kNone)
                {
                    for (uint32_t i = 0; i < count; ++i)
                        position = Skip(at.element, position);
                }
                else
                {
                    position += (uint64_t)count * at.bytes;
                }
                break;
            }
        }
    }
}

// The steps of one walk must lie next to each other, as Skip just counts upward to the end step.
// Walks of array elements are therefore not made here but when Skip first meets them. The start is
// an index because the list may move as it grows.
uint32_t TypeTreeReader::MakeSkipWalk(size_t node)
{
    TypeTreeReadMemo& memo = *m_Memo;
    const size_t first = memo.skipSteps.size();
    AppendSkipSteps(node, first);
    memo.skipSteps.push_back(TypeTreeReadMemo::SkipStep{TypeTreeReadMemo::kSkipEnd, TypeTreeReadMemo::kNone, 0});
    memo.skipStart[node] = (uint32_t)first;
    return (uint32_t)first;
}

// Flattens the subtree into steps. Two ints, an aligned array of bytes and another int become: 8
// bytes, array of 1-byte elements, align, 4 bytes. walkStart keeps a run of bytes from being added
// to a step of an earlier walk, and keeps back() off an empty list.
void TypeTreeReader::AppendSkipSteps(size_t node, size_t walkStart)
{
    TypeTreeReadMemo& memo = *m_Memo;
    const TypeTreeNode& n = Node(node);
    if (n.m_ByteSize < 0 || (n.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
    {
        if (n.m_IsArray)
        {
            const size_t element = ElementOf(node);
            TypeTreeReadMemo::SkipStep array{TypeTreeReadMemo::kSkipArray, TypeTreeReadMemo::kNone, 0};
            if (element != kNoNode)
            {
                array.element = (uint32_t)element;
                array.bytes = NeedsWalk(element) ? TypeTreeReadMemo::kNone : (uint64_t)Node(element).m_ByteSize;
            }
            memo.skipSteps.push_back(array);
        }
        else
        {
            for (size_t child = FirstChildOf(node); child != kNoNode; child = NextSiblingOf(child))
                AppendSkipSteps(child, walkStart);
        }
    }
    else if (n.m_ByteSize > 0)
    {
        // Fixed runs next to one another are one step.
        if (memo.skipSteps.size() > walkStart && memo.skipSteps.back().kind == TypeTreeReadMemo::kSkipBytes)
            memo.skipSteps.back().bytes += (uint64_t)n.m_ByteSize;
        else
            memo.skipSteps.push_back(TypeTreeReadMemo::SkipStep{TypeTreeReadMemo::kSkipBytes, TypeTreeReadMemo::kNone,
                (uint64_t)n.m_ByteSize});
    }
    // Padding comes after the node's own bytes, whichever branch above produced them, and ends a
    // run: later fixed bytes are not merged across it.
    if ((n.m_MetaFlag & kAlignBytesFlag) != 0)
        memo.skipSteps.push_back(TypeTreeReadMemo::SkipStep{TypeTreeReadMemo::kSkipAlign, TypeTreeReadMemo::kNone, 0});
}

namespace
{
bool IsFormerName(const char* const* formerNames, const char* stored)
{
    if (formerNames == nullptr)
        return false;
    for (const char* const* name = formerNames; *name != nullptr; ++name)
        if (TypeTreeNamesEqual(stored, *name))
            return true;
    return false;
}
}

// Opens the named child of the innermost open field. On kNotFound nothing is pushed, so
// EndTransfer must not follow; the other answers push an entry that it must pop.
// kFastPathMatchesType tells that the field has a fixed size and no alignment flags. With
// kNeedConversion the converter may still be null.
int TypeTreeReader::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool ignoreTypeMismatch)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_FieldEnded = false;
    // Former names set for the next lookup are taken and cleared at once, so they cannot leak into
    // the lookup of a nested field.
    const char* const* formerNames = m_FormerNames;
    m_FormerNames = nullptr;

    // The first call opens the root itself; a different name is logged, but the root is opened all
    // the same, without a check of its type.
    if (m_Positions.empty())
    {
        if (!TypeTreeNamesEqual(name, NameOf(m_Root)))
            LogString("name != m_OldBaseType.Name ()", 0, __FILE__, __LINE__, kLogModeAssert);
        m_Positions.push_back(PositionEntry{m_Root, typeName, m_BasePosition, 1, FirstChildOf(m_Root), m_BasePosition, kNoNode});
        return kMatchesType;
    }

    // Field by field, not as one copy: the entry was just written field by
    // field, and a wide load of narrow stores waits for them to drain.
    const PositionEntry& top = m_Positions.back();
    const size_t parentNode = top.node;
    const char* const parentType = top.requestedType;
    const uint64_t parentPosition = top.position;
    const size_t parentResumeChild = top.resumeChild;
    const uint64_t parentResumePosition = top.resumePosition;
    const size_t parentArrayEntry = top.arrayEntry;
    TypeTreeReadMemo& memo = *m_Memo;
    // The requested type of the parent is part of the key because renames depend on it: the same
    // name may be missing under one type and found under another.
    const char** absentName = &memo.absentName[2 * parentNode];
    const char** absentType = &memo.absentType[2 * parentNode];
    // A field known to be stored under no child of this node (former names
    // vary the answer for one name: such lookups bypass the memo) is not
    // searched for from the resume child first: that search, a part of the
    // walk below, would find nothing.
    if (formerNames == nullptr && ((absentName[0] == name && absentType[0] == parentType) ||
        (absentName[1] == name && absentType[1] == parentType)))
    {
        const uint64_t renameState = CurrentRenameState();
        if (renameState == memo.renameState)
        {
            // The same walk as the search below, which skips every child
            // (its skips check the counts they read), without its comparisons.
            uint64_t walked = parentPosition;
            for (size_t child = FirstChildOf(parentNode); child != kNoNode; child = NextSiblingOf(child))
                walked = Skip(child, walked);
            return kNotFound;
        }
    }

    size_t found = kNoNode;
    uint64_t position = parentResumePosition;
    // Starts at the field found last, not behind it, because its bytes still have to be skipped
    // and array elements ask for the same child repeatedly. With a, b and c stored, asking for b
    // after a skips a and stops at b.
    for (size_t child = parentResumeChild; child != kNoNode; child = NextSiblingOf(child))
    {
        if (NameMatches(child, name))
        {
            found = child;
            break;
        }
        position = Skip(child, position);
    }

    if (found == kNoNode)
    {
        // A rename registered since the last failure may turn a missing field into a found one, so
        // a changed state empties the remembered failures before a new one is added.
        const uint64_t renameState = CurrentRenameState();
        if (renameState != memo.renameState)
        {
            for (size_t i = 0; i < memo.absentName.size(); ++i)
                memo.absentName[i] = memo.absentType[i] = nullptr;
            memo.renameState = renameState;
        }
        // Fields out of order, or stored under a former name.
        const FieldRenameRegistry::NameSet* own = m_OwnRenames != nullptr ? m_OwnRenames->Find(parentType, name) : nullptr;
        const FieldRenameRegistry::NameSet* global = s_Renames != nullptr ? s_Renames->Find(parentType, name) : nullptr;
        // The first search has moved the position past the last child, so this one starts over
        // from the parent's start.
        position = parentPosition;
        for (size_t child = FirstChildOf(parentNode); child != kNoNode; child = NextSiblingOf(child))
        {
            const char* stored = NameOf(child);
            if (TypeTreeNamesEqual(stored, name) || (own != nullptr && own->count(stored) != 0) ||
                (global != nullptr && global->count(stored) != 0) || IsFormerName(formerNames, stored))
            {
                found = child;
                break;
            }
            position = Skip(child, position);
        }
        if (found == kNoNode && formerNames != nullptr)
            return kNotFound;
        if (found == kNoNode)
        {
            absentName[1] = absentName[0];
            absentType[1] = absentType[0];
            absentName[0] = name;
            absentType[0] = parentType;
            return kNotFound;
        }
    }

    PositionEntry& resume = m_Positions.back();
    // Stored before the element arithmetic below: for an array the resume position must stay at
    // element 0, from which the next element's position is computed. A field found out of order
    // moves the resume point back as well.
    resume.resumeChild = found;
    resume.resumePosition = position;

    // An element of the array being read: find element k's position.
    if (Node(parentNode).m_IsArray && found != FirstChildOf(parentNode) && parentArrayEntry != kNoNode)
    {
        ArrayEntry& array = m_Arrays[parentArrayEntry];
        const int32_t k = array.nextIndex;
        // For elements of varying length the last position is kept, so going from k to k + 1 takes
        // one skip. Starting from element 0 each time would take 4950 skips for 100 elements.
        if (NeedsWalk(found))
        {
            int32_t index = 0;
            if (array.cachedIndex <= k)
            {
                index = array.cachedIndex;
                position = array.cachedPosition;
            }
            for (; index < k; ++index)
                position = Skip(found, position);
            array.cachedIndex = k;
            array.cachedPosition = position;
        }
        else
        {
            // Fixed elements need no walk: with 12 bytes each, element 3 lies 36 bytes after
            // element 0.
            position += (uint64_t)k * (uint64_t)Node(found).m_ByteSize;
        }
        array.nextIndex = k + 1;
    }

    // The push may move the stack, so references to the parent's entry are not used after it. The
    // expected version is 1 until SetVersion changes it.
    m_Positions.push_back(PositionEntry{found, typeName, position, 1, FirstChildOf(found), position, kNoNode});

    if (!ignoreTypeMismatch && !TypeMatches(found, typeName))
    {
        if (converter != nullptr)
        {
            // An array of mismatched elements asks for the same node and type over and over;
            // remembering the last pair, even one without a converter, saves the map lookup.
            if (m_ConverterNode != found || m_ConverterType != typeName)
            {
                m_ConverterNode = found;
                m_ConverterType = typeName;
                m_Converter = FindTypeTreeConverter(TypeOf(found), typeName);
            }
            *converter = m_Converter;
        }
        return kNeedConversion;
    }
    return NeedsWalk(found) ? kMatchesType : kFastPathMatchesType;
}

void TypeTreeReader::EndTransfer()
{
    // The parent's resume point still names the field just closed, and the next lookup skips its
    // bytes from there, however many of them were read.
    if (!m_Positions.empty())
        m_Positions.pop_back();
    m_FieldEnded = true;
}

bool TypeTreeReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    // Nothing was pushed when the array is missing, so EndArrayTransfer must not follow a false
    // answer. A differing type name is let through.
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    ConversionFunction* converter = nullptr;
    // The size keeps the caller's value when it is not stored or has no converter. A mismatch has
    // pushed an entry as well, so it too needs the EndTransfer below.
    int found = BeginTransfer("size", "int", &converter, false);
    if (found == kNeedConversion)
    {
        if (converter != nullptr)
            converter(&size, *this);
    }
    else if (found != kNotFound)
    {
        ReadStoredValue(size);
    }
    if (found != kNotFound)
        EndTransfer();
    // Element 0 is next. The cached index is the largest int32_t, which lies beyond the first
    // element asked for and so means that no position is cached yet.
    m_Arrays.push_back(ArrayEntry{0, 0x7fffffff, ~(uint64_t)0});
    m_Positions.back().arrayEntry = m_Arrays.size() - 1;
    return true;
}

void TypeTreeReader::EndArrayTransfer()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    EndTransfer();
}

// Answers the first of the last children when they equal the layout's fields one for one, else
// kNoNode. With a, b, c, d stored and a layout of c, d, wanted is 2 and firstIndex is 4 - 2 = 2,
// so c is answered, provided that the resume child is a, b or c.
size_t TypeTreeReader::MatchLayoutOfChildren(size_t node, size_t resumeChild, const TypeTreeIterator& layout) const
{
    size_t wanted = 0;
    for (TypeTreeIterator child = layout.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++wanted;
    size_t stored = 0;
    size_t resumeIndex = kNoNode;
    for (size_t child = FirstChildOf(node); child != kNoNode; child = NextSiblingOf(child), ++stored)
        if (child == resumeChild)
            resumeIndex = stored;
    // The layout's fields are the last children; nothing read may lie among them.
    if (wanted == 0 || stored < wanted || resumeIndex == kNoNode || resumeIndex > stored - wanted)
        return kNoNode;
    const size_t firstIndex = stored - wanted;
    TypeTreeIterator want = layout.FirstChild();
    const char* firstName = want.GetName();
    size_t first = kNoNode;
    size_t index = 0;
    for (size_t child = FirstChildOf(node); child != kNoNode; child = NextSiblingOf(child), ++index)
    {
        if (index < firstIndex)
        {
            // A lookup of the first field from the resume child would stop at this one.
            if (index >= resumeIndex && TypeTreeNamesEqual(NameOf(child), firstName))
                return kNoNode;
            continue;
        }
        if (!CompareTypeTrees(TypeTreeIterator(m_Tree, child), want))
            return kNoNode;
        if (first == kNoNode)
            first = child;
        want = want.NextSibling();
    }
    return first;
}

// Finds where a run of fields with a known layout begins, without moving the resume point;
// MarkRemainingFieldsRead does that. layoutKey stands for the layout in the memo, so different
// layouts must have different keys.
bool TypeTreeReader::FindRemainingFieldsLaidOutAs(const TypeTreeIterator& layout, uint64_t layoutKey, size_t& first,
    uint64_t& position)
{
    if (m_Positions.empty() || layout.IsNull())
        return false;
    const PositionEntry& top = m_Positions.back();
    if (Node(top.node).m_IsArray || top.resumeChild == kNoNode)
        return false;
    TypeTreeReadMemo& memo = *m_Memo;
    first = kNoNode;
    bool known = false;
    for (const TypeTreeReadMemo::LayoutMatch& match : memo.layoutMatches)
    {
        if (match.layoutKey == layoutKey && match.node == top.node && match.resumeChild == top.resumeChild)
        {
            first = FromMemoIndex(match.firstChild);
            known = true;
            break;
        }
    }
    if (!known)
    {
        first = MatchLayoutOfChildren(top.node, top.resumeChild, layout);
        if (memo.layoutMatches.size() >= TypeTreeReadMemo::kMaxLayoutMatches)
        {
            // The oldest goes.
            for (size_t i = 1; i < memo.layoutMatches.size(); ++i)
                memo.layoutMatches[i - 1] = memo.layoutMatches[i];
            memo.layoutMatches.resize_uninitialized(memo.layoutMatches.size() - 1);
        }
        memo.layoutMatches.push_back(TypeTreeReadMemo::LayoutMatch{layoutKey, (uint32_t)top.node,
            (uint32_t)top.resumeChild, first == kNoNode ? TypeTreeReadMemo::kNone : (uint32_t)first});
    }
    if (first == kNoNode)
        return false;
    // The node is remembered but its position is not, as the lengths before it may vary between
    // objects. The loop ends because a match lies at or after the resume child.
    position = top.resumePosition;
    for (size_t child = top.resumeChild; child != first; child = NextSiblingOf(child))
        position = Skip(child, position);
    return true;
}

// Takes the two results of FindRemainingFieldsLaidOutAs for the same open field. The state left is
// the one that opening and closing the first of those fields would leave.
void TypeTreeReader::MarkRemainingFieldsRead(size_t first, uint64_t position)
{
    PositionEntry& top = m_Positions.back();
    top.resumeChild = first;
    top.resumePosition = position;
    m_FormerNames = nullptr;
    m_FieldEnded = true;
}

void TypeTreeReader::SetVersion(int version)
{
    if (!m_Positions.empty())
        m_Positions.back().expectedVersion = version;
}

// With a stored version of 2 and SetVersion(3) this is false, while IsStoredVersionAtMost(2) is
// true. With no field open it answers true, and the two tests below answer false.
bool TypeTreeReader::IsCurrentVersion() const
{
    return m_Positions.empty() || Node(Top().node).m_Version == Top().expectedVersion;
}

bool TypeTreeReader::IsStoredVersion(int version) const
{
    return !m_Positions.empty() && Node(Top().node).m_Version == version;
}

bool TypeTreeReader::IsStoredVersionAtMost(int version) const
{
    return !m_Positions.empty() && Node(Top().node).m_Version <= version;
}

// The new name becomes the key for renames of the fields looked up inside the open one from here
// on; the stored type name does not change.
void TypeTreeReader::SetCurrentTypeName(const char* typeName)
{
    if (!m_Positions.empty())
        m_Positions.back().requestedType = typeName;
}

TypeTreeIterator TypeTreeReader::GetCurrentStoredNode() const
{
    return m_Positions.empty() ? TypeTreeIterator() : TypeTreeIterator(m_Tree, Top().node);
}

uint64_t TypeTreeReader::GetCurrentPosition() const
{
    return m_Positions.empty() ? m_BasePosition : Top().position;
}

bool TypeTreeReader::TransferPPtr(int32_t& instanceID)
{
    // For file data fileID starts at 0; otherwise it starts as the ID the caller already holds.
    const bool fromFile = NeedsInstanceIDRemapping();
    int32_t fileID = fromFile ? 0 : instanceID;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    instanceID = StoredPPtrToInstanceID(fileID, pathID, fromFile);
    return true;
}

uint32_t TypeTreeReader::TransferTypelessDataSize(const char* name)
{
    int32_t size = 0;
    if (!BeginArrayTransfer(name, "TypelessData", size))
        return 0;
    // Taken before EndArrayTransfer, which removes the entry. The bytes begin after the 4-byte
    // count, so a field at 100 has its data at 104.
    m_TypelessPosition = m_Positions.back().position + 4;
    EndArrayTransfer();
    // A size that the data cannot hold is reported as 0, which ReadTypelessData treats as nothing
    // to do.
    if (size == 0 || !m_Cache.CheckRange(m_TypelessPosition, (uint32_t)size))
        return 0;
    return (uint32_t)size;
}

// Must follow TransferTypelessDataSize, with no other such call between, as it reads from the
// position that call left. Leaving the bytes unread does not disturb later fields, whose positions
// are worked out from the tree.
void TypeTreeReader::ReadTypelessData(uint32_t size, void* destination)
{
    if (size == 0 || destination == nullptr)
        return;
    m_Cache.UpdateReadCache(m_TypelessPosition);
    m_Cache.ReadRaw(destination, size);
}

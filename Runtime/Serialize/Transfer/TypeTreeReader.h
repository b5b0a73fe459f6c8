#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

class TypeTreeReader;

// Reads the stored value at the reader's current field in its stored type and
// stores it, converted, at `data`; answers 1.
typedef int ConversionFunction(void* data, TypeTreeReader& reader);

struct CStringPairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        int first = strcmp(a.first, b.first);
        return first != 0 ? first < 0 : strcmp(a.second, b.second) < 0;
    }
};

struct CStringLessThan
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

// Former field names: for (type name, current field name), the names the field
// was stored under before. The global registry keeps the callers' pointers
// (string constants); one made with `copyNames` owns copies.
// Thread safety: filled during start-up, read-only afterwards.
class FieldRenameRegistry
{
public:
    typedef std::set<const char*, CStringLessThan, stl_allocator<const char*, kMemSerialization>> NameSet;

    explicit FieldRenameRegistry(bool copyNames = false) : m_CopyNames(copyNames) {}

    void Register(const char* typeName, const char* formerName, const char* currentName);
    // Changes with every Register and Clear: readers that remember a lookup
    // the registry answered compare it to know the answer still holds.
    uint32_t GetGeneration() const { return m_Generation; }
    // The former names of the field, null when none are registered.
    const NameSet* Find(const char* typeName, const char* currentName) const;
    size_t Count() const;
    void Clear();

private:
    const char* Keep(const char* name);

    typedef std::pair<const char*, const char*> Key;
    std::map<Key, NameSet, CStringPairLess, stl_allocator<std::pair<const Key, NameSet>, kMemSerialization>> m_Names;
    std::deque<EngineString, stl_allocator<EngineString, kMemSerialization>> m_Copies;
    bool m_CopyNames;
    uint32_t m_Generation = 0;
};

// Creates the process's converter and former-name registries and registers
// the engine's former field names (one table keyed by type name, so no class
// needs to exist yet). The runtime initialise table runs these; tests may too.
void CreateTypeTreeReaderRegistries();
void DestroyTypeTreeReaderRegistries();

// The global former-name registry; null before creation.
FieldRenameRegistry* GetFieldRenameRegistry();
void RegisterFieldRename(const char* typeName, const char* formerName, const char* currentName);

// Conversions of stored basic values into fields of another basic type, by
// the exact pair of type names. Register inserts or replaces.
void RegisterTypeTreeConverter(const char* storedType, const char* requestedType, ConversionFunction* converter);
ConversionFunction* FindTypeTreeConverter(const char* storedType, const char* requestedType);
void ClearTypeTreeConverters();
size_t GetTypeTreeConverterCount();
// The engine's 75 conversions among the numeric basic types. The persistent
// manager calls this when it is created and clears them when destroyed.
void RegisterTypeTreeConversions();

// Whether a lookup of T's fields accepts a stored field of another type name:
// strings, and the types whose traits declare kAcceptsOtherStoredType true
// (persistent pointers, stored as pointers to another class).
template<class T>
struct TypeTreeReaderIgnoresTypeMismatch
    : std::bool_constant<requires { requires SerializeTraits<T>::kAcceptsOtherStoredType; }> {};
template<class Traits, class A>
struct TypeTreeReaderIgnoresTypeMismatch<std::basic_string<char, Traits, A>> : std::true_type {};
template<>
struct TypeTreeReaderIgnoresTypeMismatch<ConstantString> : std::true_type {};

// What a type-tree reader works out about one stored tree: its shape
// (first child, next sibling and least stream bytes of one value, per node)
// and the lookups it remembers by name pointer. A reader keeps one of its
// own, rebuilt at every set-up; an owner whose trees never change after
// they are made (a serialized file) keeps one per stored tree and hands it to
// every set-up on that tree, so each object after the first finds its fields
// by pointer comparisons. The names handed to such a reader must then stay
// valid as long as the memo (string constants, or metadata that lives as
// long as the process).
struct TypeTreeReadMemo
{
    static constexpr uint32_t kNone = ~(uint32_t)0;

    explicit TypeTreeReadMemo(MemoryLabel label = kMemSerialization)
        : firstChild(label), nextSibling(label), minimumBytes(label), matchedName(label), matchedType(label),
          mismatchedName(label), absentName(label), absentType(label), layoutMatches(label), skipStart(label),
          skipSteps(label)
    {
    }

    // The tree the memo was built from; null until it is.
    const TypeTree* tree = nullptr;
    const TypeTreeNode* nodes = nullptr;
    size_t nodeCount = 0;
    dynamic_array<uint32_t> firstChild;
    dynamic_array<uint32_t> nextSibling;
    dynamic_array<uint64_t> minimumBytes;
    // Per stored node, the last requested name and type pointers found equal
    // to it: a class asks with the same literals for every element of an
    // array and for every object, so repeated lookups compare pointers.
    dynamic_array<const char*> matchedName;
    dynamic_array<const char*> matchedType;
    // The last two names found different (two per node, the newer first):
    // the search from the resume point passes the field read before it once
    // per lookup, and a field the data lack passes every later one.
    dynamic_array<const char*> mismatchedName;
    // Per stored node, the last two names (with the node's requested type,
    // the newer first) that none of its children holds, not even under a
    // former name, valid while the rename registries stand as `renameState`
    // says: a later lookup of one still walks the children (their skips read
    // the data) but compares no names.
    dynamic_array<const char*> absentName;
    dynamic_array<const char*> absentType;
    uint64_t renameState = 0;
    // Where the stored children of a node, from a resume child on, hold a
    // caller's layout (ReadRemainingFieldsAsLaidOut): the first of them, or
    // kNone when they do not. The newest last; a few per tree.
    struct LayoutMatch
    {
        uint64_t layoutKey;
        uint32_t node;
        uint32_t resumeChild;
        uint32_t firstChild;
    };
    static constexpr size_t kMaxLayoutMatches = 8;
    dynamic_array<LayoutMatch> layoutMatches;
    // The walk that skips a stored node, made once per node on its first
    // skip: runs of fixed sizes added up, the counts of variable arrays to
    // read (and check) and the alignments, in the order the walk meets them.
    // An array whose elements vary skips each through the element's own walk.
    enum SkipStepKind : uint32_t
    {
        kSkipEnd = 0,
        kSkipBytes = 1,
        kSkipAlign = 2,
        kSkipArray = 3,
    };
    struct SkipStep
    {
        SkipStepKind kind;
        // kSkipArray: the element node, or kNone for an array without one.
        uint32_t element;
        // kSkipBytes: the bytes; kSkipArray: one element's bytes, or
        // kNone when each element is walked.
        uint64_t bytes;
    };
    // Per stored node, its walk's first step in skipSteps, or kNone.
    dynamic_array<uint32_t> skipStart;
    dynamic_array<SkipStep> skipSteps;
};

// The transfer kind that reads data stored with another layout: each field
// the class transfers is looked up by name (or a former name) in the stored
// tree, read from its stored position, converted when its basic type changed,
// and left at its current value when the data lack it. Stored fields the class
// no longer has are skipped, alignment included.
//
// Counts from the data (arrays, skipped arrays, typeless blocks) are checked
// against the bytes left in the object's range before anything is allocated
// or looped over: a count that cannot fit is a range error of the cached
// reader (the message once) and reads as 0.
//
// Borrows the stored tree, which must outlive the reader. Field and type
// names handed to it must stay unchanged while it lives (string constants, or
// names of long-lived metadata): it remembers which pointers matched.
//
// One reader may read many objects, each after its own SetupRead; with a
// memo handed in, what it learnt of that tree is kept (see TypeTreeReadMemo).
// Thread safety: one thread, one object's transfer at a time.
class TypeTreeReader : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    // BeginTransfer's answers.
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1,
    };

    TypeTreeReader();

    // Reads against the tree rooted at `storedRoot`, for the object stored at
    // [basePosition, basePosition + dataSize). Answers the cached reader, which
    // the caller positions with CachedReader::InitRead over the same range.
    // With `memo` (borrowed until the next set-up) the reader works in it and
    // keeps what it holds when it was built from the same tree; without, it
    // works in its own, built afresh.
    CachedReader& SetupRead(const TypeTreeIterator& storedRoot, uint64_t basePosition, uint64_t dataSize,
        TransferInstructionFlags flags, MemoryLabel label, TypeTreeReadMemo* memo = nullptr);
    CachedReader& GetCachedReader() { return m_Cache; }
    bool SwapsEndianness() const { return (m_Flags & kSwapEndianess) != 0; }
    // A second former-name registry, searched before the global one.
    void SetOwnRenameRegistry(const FieldRenameRegistry* registry) { m_OwnRenames = registry; }

    // Finds the field among the current field's stored children and makes it
    // current (unless not found). See the enum for the answers; with
    // kNeedConversion `converter` (when given) receives the registered
    // conversion or null.
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool ignoreTypeMismatch);
    // The next BeginTransfer also accepts a stored child under one of
    // `formerNames` (null-terminated; borrowed until that lookup), for that
    // lookup only: a script field's former names, beside the registered renames.
    void AcceptFormerNamesInNextLookup(const char* const* formerNames) { m_FormerNames = formerNames; }
    void EndTransfer();
    // An array field's "Array" node and its stored "size" (unchanged when not
    // stored). False when the array is not stored; nothing is then open.
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();
    // The stored count of the array just begun, or 0 (as a range error of the
    // cached reader) when it is negative or that many stored elements cannot
    // fit in what is left of the range.
    size_t CheckedArrayCount(int32_t stored);

    // For a caller that reads the rest of the current field with its own
    // streamed transfer, which is faster than looking each field up, when the
    // data are stored exactly as that transfer reads them. When the stored
    // children that follow what has been read are `layout`'s children one
    // for one (CompareTypeTrees), and a lookup of the first would find it
    // there, calls `read(cache, position)` with the reader's cached reader
    // and the stream position of the first, then counts them read (the next
    // lookup starts at the first of them; the field counts as ended), and
    // answers true. Otherwise reads nothing and answers false. What was
    // found is kept in the memo under `layoutKey`, which must name that
    // layout alone for the process's life.
    template<class ReadStreamed>
    bool ReadRemainingFieldsAsLaidOut(const TypeTreeIterator& layout, uint64_t layoutKey, ReadStreamed&& read)
    {
        size_t first = kNoNode;
        uint64_t position = 0;
        if (!FindRemainingFieldsLaidOutAs(layout, layoutKey, first, position))
            return false;
        read(m_Cache, position);
        MarkRemainingFieldsRead(first, position);
        return true;
    }

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;
    bool IsOldVersion(int version) const { return IsStoredVersion(version); }
    bool IsVersionSmallerOrEqual(int version) const { return IsStoredVersionAtMost(version); }
    void SetCurrentTypeName(const char* typeName);
    // Set whenever a field was closed; cleared when a lookup starts.
    bool DidReadLastProperty() const { return m_FieldEnded; }

    // The current field's stored node and its absolute data position.
    TypeTreeIterator GetCurrentStoredNode() const;
    uint64_t GetCurrentPosition() const;
    // The stored value of the current field as a T, in the stream's byte order
    // undone (for converters).
    template<class T>
    void ReadStoredValue(T& value)
    {
        m_Cache.ReadAt(value, GetCurrentPosition());
        if (SwapsEndianness())
            SwapEndianBytes(value);
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        ConversionFunction* converter = nullptr;
        int found = BeginTransfer(name, typeName, &converter, TypeTreeReaderIgnoresTypeMismatch<T>::value);
        if (found == kNotFound)
            return;
        if (found > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte other than 0 is true; a bool must never hold another value.
            uint8_t byte = 0;
            ReadStoredValue(byte);
            data = byte != 0;
        }
        else
        {
            ReadStoredValue(data);
        }
    }

    // Positions come from the stored tree; there is nothing to skip.
    void Align() {}

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        typedef typename Container::value_type Element;
        typedef SerializeTraits<Element> ElementTraits;
        int32_t stored = (int32_t)data.size();
        if (!BeginArrayTransfer("Array", "Array", stored))
            return;
        const size_t count = CheckedArrayCount(stored);
        ResizeSTLStyleArray(data, count, m_MemLabel);
        if (count != 0)
            ReadArrayElements<Container, Element, ElementTraits>(data, count);
        EndArrayTransfer();
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        TransferInsertedElements<std::pair<typename Map::key_type, typename Map::mapped_type>>(data);
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        TransferInsertedElements<typename Set::key_type>(data);
    }

    // Maps and sets: the stored elements, each read whole, then inserted.
    template<class Element, class Container>
    void TransferInsertedElements(Container& data)
    {
        int32_t stored = (int32_t)data.size();
        if (!BeginArrayTransfer("Array", "Array", stored))
            return;
        const size_t count = CheckedArrayCount(stored);
        data.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Element element{};
            if (!ReadElement(element))
                break;
            data.insert(std::move(element));
        }
        EndArrayTransfer();
    }

    // "m_FileID" and "m_PathID" by name. From a serialized file the pair
    // (zero for members not stored) is converted through that file; otherwise
    // the file ID is the instance ID, kept when not stored.
    bool TransferPPtr(int32_t& instanceID);

    // The size of a stored "TypelessData" block (0 when not stored or when it
    // cannot fit in the range), then its bytes.
    uint32_t TransferTypelessDataSize(const char* name);
    void ReadTypelessData(uint32_t size, void* destination);
    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        *size = TransferTypelessDataSize(name);
    }
    void TransferTypelessData(uint32_t size, void* destination, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        ReadTypelessData(size, destination);
    }

    // A "StreamingInfo" record read member by member, whatever its stored type name.
    template<class Info>
    void TransferStreamingInfo(const char* name, Info& info)
    {
        if (BeginTransfer(name, "StreamingInfo", nullptr, true) == kNotFound)
            return;
        SerializeTraits<Info>::Transfer(info, *this);
        EndTransfer();
    }

private:
    static constexpr size_t kNoNode = ~(size_t)0;

    struct PositionEntry
    {
        size_t node;
        const char* requestedType;
        uint64_t position;
        int expectedVersion;
        size_t resumeChild;
        uint64_t resumePosition;
        // The array entry that belongs to this node, or kNoNode.
        size_t arrayEntry;
    };
    struct ArrayEntry
    {
        int32_t nextIndex;
        int32_t cachedIndex;
        uint64_t cachedPosition;
    };

    const PositionEntry& Top() const { return m_Positions[m_Positions.size() - 1]; }
    const TypeTreeNode& Node(size_t position) const { return m_Tree->Nodes()[position]; }
    size_t FirstChildOf(size_t node) const { return FromMemoIndex(m_Memo->firstChild[node]); }
    size_t NextSiblingOf(size_t node) const { return FromMemoIndex(m_Memo->nextSibling[node]); }
    static size_t FromMemoIndex(uint32_t index) { return index == TypeTreeReadMemo::kNone ? kNoNode : (size_t)index; }
    // Builds the memo afresh for the tree set up: its shape in one pass over
    // the nodes, and no lookups.
    void BuildMemo();
    const char* NameOf(size_t node) const { return m_Tree->GetString(Node(node).m_NameStrOffset); }
    const char* TypeOf(size_t node) const { return m_Tree->GetString(Node(node).m_TypeStrOffset); }
    bool NameMatches(size_t node, const char* name);
    bool TypeMatches(size_t node, const char* typeName);
    // Variable size, or alignment somewhere inside: positions must be walked.
    bool NeedsWalk(size_t node) const;
    // The element node of an array node, or kNoNode.
    size_t ElementOf(size_t arrayNode) const;
    uint64_t MinimumStreamBytes(size_t node) const;
    // Stands for the rename registries the reader consults, as they are now.
    uint64_t CurrentRenameState() const;

    bool FindRemainingFieldsLaidOutAs(const TypeTreeIterator& layout, uint64_t layoutKey, size_t& first,
        uint64_t& position);
    // The first of `node`'s children that, from `resumeChild` on, hold
    // `layout`'s children, or kNoNode.
    size_t MatchLayoutOfChildren(size_t node, size_t resumeChild, const TypeTreeIterator& layout) const;
    void MarkRemainingFieldsRead(size_t first, uint64_t position);

    // The position just past the stored field `node` at `position`.
    uint64_t Skip(size_t node, uint64_t position);
    // Makes the node's walk (see TypeTreeReadMemo::skipSteps); answers its first step.
    uint32_t MakeSkipWalk(size_t node);
    void AppendSkipSteps(size_t node, size_t walkStart);
    uint32_t ReadCountAt(uint64_t position);
    // `count` elements of `node` from `position`, 0 (as a range error) when
    // they cannot fit in what is left of the range.
    uint32_t CheckedCount(uint32_t count, size_t elementNode, uint64_t position);

    template<class Element>
    bool ReadElement(Element& element)
    {
        ConversionFunction* converter = nullptr;
        int found = BeginTransfer("data", SerializeTraits<Element>::GetTypeString(), &converter,
            TypeTreeReaderIgnoresTypeMismatch<Element>::value);
        if (found == kNotFound)
            return false;
        if (found > 0)
            SerializeTraits<Element>::Transfer(element, *this);
        else if (converter != nullptr)
            converter(&element, *this);
        EndTransfer();
        return true;
    }

    template<class Container, class Element, class ElementTraits>
    void ReadArrayElements(Container& data, size_t count)
    {
        // One lookup of the element node tells whether every element can be
        // reached by computed position.
        ConversionFunction* converter = nullptr;
        const bool ignoreType = TypeTreeReaderIgnoresTypeMismatch<Element>::value;
        int found = BeginTransfer("data", ElementTraits::GetTypeString(), &converter, ignoreType);
        if (found == kNotFound)
            return;
        if (found == kFastPathMatchesType)
        {
            const size_t entry = m_Positions.size() - 1;
            const uint64_t first = m_Positions[entry].position;
            const uint64_t stride = (uint64_t)Node(m_Positions[entry].node).m_ByteSize;
            if constexpr (ElementTraits::kIsBasicType && kIsContiguousContainer<Container> && !std::is_same_v<Element, bool>)
            {
                if (stride == sizeof(Element))
                {
                    m_Cache.UpdateReadCache(first);
                    m_Cache.ReadRaw(&*data.begin(), count * sizeof(Element));
                    if (SwapsEndianness() && sizeof(Element) > 1)
                        for (auto& element : data)
                            SwapEndianBytes(element);
                    EndTransfer();
                    return;
                }
            }
            const size_t firstChild = FirstChildOf(m_Positions[entry].node);
            // Element transfers may push entries of their own: both stacks are
            // indexed afresh for every element.
            const size_t array = m_Positions[entry - 1].arrayEntry;
            size_t i = 0;
            for (auto& element : data)
            {
                PositionEntry& at = m_Positions[entry];
                at.position = first + i * stride;
                at.resumeChild = firstChild;
                at.resumePosition = at.position;
                if (array != kNoNode)
                    m_Arrays[array].nextIndex = (int32_t)(i + 1);
                ++i;
                ElementTraits::Transfer(element, *this);
            }
            EndTransfer();
            return;
        }
        EndTransfer();
        // The probe counted as element 0; the element reads start over.
        const size_t array = m_Positions.back().arrayEntry;
        if (array != kNoNode)
            m_Arrays[array].nextIndex = 0;
        for (auto& element : data)
            if (!ReadElement(element))
                break;
    }

    CachedReader m_Cache;
    const TypeTree* m_Tree;
    size_t m_Root;
    // The memo in use: `m_OwnMemo` or the owner's.
    TypeTreeReadMemo m_OwnMemo;
    TypeTreeReadMemo* m_Memo;
    // The last conversion looked up, by stored node and requested type pointer.
    size_t m_ConverterNode;
    const char* m_ConverterType;
    ConversionFunction* m_Converter;
    uint64_t m_BasePosition;
    uint64_t m_DataSize;
    dynamic_array<PositionEntry> m_Positions;
    dynamic_array<ArrayEntry> m_Arrays;
    uint64_t m_TypelessPosition;
    const FieldRenameRegistry* m_OwnRenames;
    const char* const* m_FormerNames;
    bool m_FieldEnded;
};

// An object's own node, "Base", around its fields.
template<class T>
inline void RedirectTransfer(TypeTreeReader& transfer, T& object)
{
    transfer.BeginTransfer("Base", T::GetTypeString(), nullptr, true);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

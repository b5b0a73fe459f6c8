#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/LocalIdentifierHooks.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedFieldPlan.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

// What the plain and the swapping streamed reader share: they read the data
// exactly as the writer wrote it, field after field, with no per-field
// dispatch. Counts read from the data are checked against the bytes left in
// the range before anything is allocated; a count that cannot fit is a range
// error of the cached reader (one message, then zeros) and reads as 0.
template<class Derived>
class StreamedReaderCommon : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    explicit StreamedReaderCommon(TransferInstructionFlags flags, MemoryLabel label) : TransferBase(flags, label) {}

    CachedReader& GetCachedReader() { return m_Cache; }
    // Makes a reader that read one record ready for the next, as a new one
    // with these flags and label would be; the caller then positions the
    // cached reader with InitRead. A file reading many objects keeps one
    // reader so instead of making one for each.
    void RestartRead(TransferInstructionFlags flags, MemoryLabel label)
    {
        TransferBase::Restart(flags, label);
        m_FieldPlan = nullptr;
    }

    // Data stored without some of the fields the running class transfers,
    // the others laid out as it reads them: `plan` holds, for each field the
    // object's transfer names at its top level in turn, its name and whether
    // the data hold it (one they lack keeps its value and no byte is read).
    // Fields inside those read as laid out. A field of another name, or one
    // past the plan's end, ends the read: nothing more is read. `plan` is
    // borrowed until EndFieldPlan and holds at least one entry.
    void BeginFieldPlan(StreamedFieldPlanEntry* plan, size_t count)
    {
        m_FieldPlan = plan;
        m_FieldPlanEnd = plan + count;
        m_FieldPlanFollowed = true;
    }
    // Ends the plan: false when the transfer named other top-level fields
    // than the plan holds (what was read then means nothing).
    bool EndFieldPlan()
    {
        const bool followed = m_FieldPlanFollowed && m_FieldPlan == m_FieldPlanEnd;
        m_FieldPlan = nullptr;
        return followed;
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)name;
        (void)metaFlags;
        if (m_FieldPlan != nullptr) [[unlikely]]
        {
            TransferPlanned(data, name);
            return;
        }
        SerializeTraits<T>::Transfer(data, Self());
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Damaged data may hold any byte where a bool was written.
            uint8_t byte = 0;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (Derived::kSwapsEndianness && sizeof(T) > 1)
                SwapEndianBytes(data);
        }
    }

    void Align() { m_Cache.Align(); }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        typedef typename Container::value_type Element;
        typedef SerializeTraits<Element> ElementTraits;
        const size_t count = ReadCount(ElementTraits::kMinimumStreamSize);
        // Elements whose memory is their stream bytes come in as one block
        // (in the swapping reader only single bytes are); when the locked
        // block holds them all, the container is filled from there directly.
        if constexpr (kIsContiguousContainer<Container> && ElementTraits::kAllowTransferOptimization &&
            std::is_trivially_copyable_v<Element> && (!Derived::kSwapsEndianness || sizeof(Element) == 1))
        {
            static_assert(ElementTraits::kPlainSize == (int)sizeof(Element), "plain elements are their stream bytes");
            const size_t bytes = count * sizeof(Element);
            if (bytes <= m_Cache.BytesInBlock())
            {
                AssignSTLStyleArray(data, m_Cache.BlockCursor(), count, m_MemLabel);
                m_Cache.SkipInBlock(bytes);
                return;
            }
            ResizeSTLStyleArray(data, count, m_MemLabel);
            m_Cache.ReadRaw(data.data(), bytes);
        }
        else
        {
            ResizeSTLStyleArray(data, count, m_MemLabel);
            for (auto& element : data)
                ElementTraits::Transfer(element, Self());
        }
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Element;
        const size_t count = ReadCount(SerializeTraits<Element>::kMinimumStreamSize);
        data.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Element element;
            SerializeTraits<Element>::Transfer(element, Self());
            data.insert(std::move(element));
        }
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        typedef typename Set::key_type Element;
        const size_t count = ReadCount(SerializeTraits<Element>::kMinimumStreamSize);
        data.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Element element;
            SerializeTraits<Element>::Transfer(element, Self());
            data.insert(std::move(element));
        }
    }

    // {file ID, path ID}; with kReadWriteFromSerializedFile the pair is
    // converted through the file being read, else the file ID is the instance ID.
    bool TransferPPtr(int32_t& instanceID)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        instanceID = StoredPPtrToInstanceID(fileID, pathID, NeedsInstanceIDRemapping());
        return true;
    }

    // The UInt32 size of a typeless block; 0 when the bytes left cannot hold it.
    void TransferTypelessDataSize(uint32_t* size)
    {
        uint32_t stored = 0;
        TransferBasicData(stored);
        *size = m_Cache.CheckCount(stored, 1) ? stored : 0;
    }
    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)name;
        (void)metaFlags;
        // A block the data do not hold reads as empty.
        if (m_FieldPlan != nullptr && !TakePlannedField(name))
        {
            *size = 0;
            return;
        }
        TransferTypelessDataSize(size);
    }
    // Size 0 reads nothing, not even alignment; a null destination skips.
    void TransferTypelessData(uint32_t size, void* destination, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        if (size == 0)
            return;
        if (destination != nullptr)
            m_Cache.ReadRaw(destination, size);
        else
            m_Cache.Skip(size);
        m_Cache.Align();
    }

    // A StreamingInfo record: offset, size, path, then alignment.
    template<class Info>
    void TransferStreamingInfo(const char* name, Info& info)
    {
        Transfer(info, name);
        Align();
    }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }

    // Whether the data hold the next field of the plan, which must be `name`.
    bool TakePlannedField(const char* name)
    {
        if (!m_FieldPlanFollowed || m_FieldPlan == m_FieldPlanEnd)
        {
            m_FieldPlanFollowed = false;
            return false;
        }
        StreamedFieldPlanEntry& entry = *m_FieldPlan;
        if (entry.seen != name)
        {
            if (std::strcmp(entry.name, name) != 0)
            {
                m_FieldPlanFollowed = false;
                return false;
            }
            entry.seen = name;
        }
        ++m_FieldPlan;
        return entry.stored;
    }
    // A top-level field under a plan: what it holds reads as laid out.
    template<class T>
    void TransferPlanned(T& data, const char* name)
    {
        if (!TakePlannedField(name))
            return;
        StreamedFieldPlanEntry* const rest = m_FieldPlan;
        m_FieldPlan = nullptr;
        SerializeTraits<T>::Transfer(data, Self());
        m_FieldPlan = rest;
    }

    // The stored element count, or 0 (with the range error) when the bytes
    // left cannot hold that many elements of `minimumBytes` each.
    size_t ReadCount(size_t minimumBytes)
    {
        int32_t stored = 0;
        TransferBasicData(stored);
        const uint32_t count = (uint32_t)stored;
        return m_Cache.CheckCount(count, minimumBytes) ? (size_t)count : 0;
    }

    CachedReader m_Cache;
    // Null unless a field plan is followed; then the next entry.
    StreamedFieldPlanEntry* m_FieldPlan = nullptr;
    StreamedFieldPlanEntry* m_FieldPlanEnd = nullptr;
    bool m_FieldPlanFollowed = true;
};

// Reads native (little-endian) data.
class StreamedReader : public StreamedReaderCommon<StreamedReader>
{
public:
    static constexpr bool kSwapsEndianness = false;

    explicit StreamedReader(TransferInstructionFlags flags = kNoTransferInstructionFlags, MemoryLabel label = kMemDefault)
        : StreamedReaderCommon<StreamedReader>(flags, label) {}

    // `size` raw bytes of any length, for elements whose memory is their stream bytes.
    void ReadDirect(void* destination, size_t size) { m_Cache.ReadRaw(destination, size); }
};

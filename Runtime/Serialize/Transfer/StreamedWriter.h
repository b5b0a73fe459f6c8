/*
 * Turns objects into plain stream bytes. A class's transfer function hands its fields to Transfer
 * one by one, SerializeTraits picks the writing method for the type, and the basic values, counts
 * and raw blocks that result are appended to one cached writer, which callers reach through
 * GetCachedWriter. Names, type names and meta flags leave no trace in the output, so a reader has
 * to name the same fields in the same order. Changing the order or width of a field therefore
 * changes the stored format.
 */
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/CachedWriter.h"
#include "Runtime/Serialize/Transfer/LocalIdentifierHooks.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

// Appends every field's bytes in native (little-endian) order, field after
// field, with no per-field dispatch.
class StreamedWriter : public TransferBase
{
public:
    static constexpr bool kIsWriting = true;

    // `targetPlatform` and `targetSubPlatform` are carried for class
    // transfers; the copy entry points pass -2 and 0.
    explicit StreamedWriter(TransferInstructionFlags flags = kNoTransferInstructionFlags, int32_t targetPlatform = -2,
        int32_t targetSubPlatform = 0)
        : TransferBase(flags), m_TargetPlatform(targetPlatform), m_TargetSubPlatform(targetSubPlatform) {}

    CachedWriter& GetCachedWriter() { return m_Cache; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int32_t GetTargetSubPlatform() const { return m_TargetSubPlatform; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)name;
        (void)metaFlags;
        SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(const T& data) { m_Cache.Write(data); }

    void Align() { m_Cache.Align(); }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        typedef typename Container::value_type Element;
        typedef SerializeTraits<Element> ElementTraits;
        // The count is a 32-bit word ahead of the elements; the streamed readers take it back with
        // ReadCount. No padding follows the elements here, so a caller that needs it calls Align
        // itself.
        const int32_t count = (int32_t)data.size();
        m_Cache.Write(count);
        // Leaves before begin() is dereferenced below, which an empty container does not allow. An
        // empty array is thus just its four count bytes.
        if (count == 0)
            return;
        // Elements whose memory is already their stream form go out in one block: three floats are
        // the count 3 and then 12 raw bytes.
        if constexpr (kIsContiguousContainer<Container> && ElementTraits::kAllowTransferOptimization)
            m_Cache.WriteRaw(&*data.begin(), (size_t)count * sizeof(Element));
        else
        {
            for (auto& element : data)
                ElementTraits::Transfer(element, *this);
        }
    }

    // Count, then each entry's key and value; the keys are only read.
    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        m_Cache.Write((int32_t)data.size());
        for (auto& entry : data)
        {
            // Map keys are const while Transfer takes a mutable reference, so the const is cast
            // away; writing through it would break the map's lookup.
            Transfer(const_cast<typename Map::key_type&>(entry.first), "first");
            Transfer(entry.second, "second");
        }
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        m_Cache.Write((int32_t)data.size());
        for (auto& element : data)
            Transfer(const_cast<typename Set::key_type&>(element), "data");
    }

    // With kReadWriteFromSerializedFile the file's {file ID, path ID} (both 0
    // for objects the file does not know); without it the instance ID and 0.
    bool TransferPPtr(int32_t& instanceID)
    {
        // Both forms take 12 bytes, so the layout does not depend on the flag. Without remapping,
        // instance ID 5 is written as {5, 0}, and a reader that also lacks the flag takes the 5
        // straight back.
        int32_t fileID = instanceID;
        int64_t pathID = 0;
        if (NeedsInstanceIDRemapping())
        {
            const LocalSerializedObjectIdentifier identifier = InstanceIDToLocalIdentifier(instanceID);
            fileID = identifier.localSerializedFileIndex;
            pathID = identifier.localIdentifierInFile;
        }
        m_Cache.Write(fileID);
        m_Cache.Write(pathID);
        // False tells the caller that no new instance ID was produced and the pointer keeps the
        // one it holds.
        return false;
    }

    void TransferTypelessDataSize(uint32_t* size) { m_Cache.Write(*size); }
    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)name;
        (void)metaFlags;
        TransferTypelessDataSize(size);
    }
    // The bytes, then alignment (also for size 0).
    void TransferTypelessData(uint32_t size, const void* source, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        // The source is not touched for size 0, so it may be null then.
        if (size != 0)
            m_Cache.WriteRaw(source, size);
        m_Cache.Align();
    }

    template<class Info>
    void TransferStreamingInfo(const char* name, Info& info)
    {
        Transfer(info, name);
        // The readers align at the same point. In StreamingInfo the path comes last and can have
        // any length, so the next field would otherwise start at an arbitrary offset.
        Align();
    }

private:
    CachedWriter m_Cache;
    int32_t m_TargetPlatform;
    int32_t m_TargetSubPlatform;
};

/*
 * Walks an object's fields through their SerializeTraits and reports or replaces the instance IDs
 * met on the way. Transfer and the container methods descend only into types marked as able to
 * hold pointers; TransferPPtr and TransferPPtrWithMetaFlags are where the functor is called. Flags
 * given at a field are pushed before its contents are visited and popped afterwards, so a pointer
 * deep inside sees those of the fields around it. The functor has to be set before the walk, as
 * pointers are passed over without one.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/InlineDynamicArray.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

// Visits every persistent pointer of an object, hands its instance ID and the
// meta flags in force to a functor and, with write-back on, stores the answer.
// Plain data are not visited at all: fields whose type cannot hold a pointer
// are skipped at compile time.
class PPtrRemapTransfer : public TransferBase
{
public:
    static constexpr bool kIsRemapPPtrTransfer = true;

    // `readPPtrs`: store the functor's answers back into the fields.
    PPtrRemapTransfer(TransferInstructionFlags flags, bool readPPtrs)
        : TransferBase(flags), m_Functor(nullptr), m_MetaFlags(kMemSerialization), m_CachedMetaFlags(0), m_ReadPPtrs(readPPtrs)
    {
        // This zero stays at the bottom for the whole pass, so the outermost PopMetaFlag still
        // finds an entry to read. A pop without its push would remove it.
        m_MetaFlags.push_back(0);
    }

    // Borrowed; must outlive the transfer.
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool IsReadingPPtr() const { return m_ReadPPtrs; }

    // Each entry holds the union of the flags down to its depth, not just the added ones: pushing
    // 1 and then 4 gives 0, 1, 5, and a pop gets back to 1 by reading the new last entry.
    void PushMetaFlag(TransferMetaFlags flags)
    {
        m_CachedMetaFlags |= flags;
        m_MetaFlags.push_back(m_CachedMetaFlags);
    }
    void PopMetaFlag()
    {
        m_MetaFlags.pop_back();
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    TransferMetaFlags GetMetaFlags() const { return m_CachedMetaFlags; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)name;
        // For a type without pointers this branch is discarded at compile time, so its traits'
        // Transfer is not even instantiated for this class.
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
        {
            // Flags of 0 would only push a copy of the last entry, so the push and its matching
            // pop are both skipped.
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
        else
        {
            (void)data;
            (void)metaFlags;
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data) { (void)data; }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        if constexpr (SerializeTraits<Element>::kMightContainPPtr)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            // Elements are visited in place and straight through their traits, so the flags are
            // pushed once for the whole array instead of once per element.
            for (auto& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
        else
        {
            (void)data;
            (void)metaFlags;
        }
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename Map::key_type Key;
        typedef typename Map::mapped_type Value;
        // Keys are const inside a map, so those that may hold pointers are rewritten in a copy;
        // when only the values may, they are changed where they are.
        if constexpr (SerializeTraits<Key>::kMightContainPPtr)
        {
            // New keys may change the order: the map is rebuilt.
            std::vector<std::pair<Key, Value>> entries(data.begin(), data.end());
            for (auto& entry : entries)
                Transfer(entry, "data", metaFlags);
            // Without write-back the copy only served to show the pointers, and the map stays as
            // it was. Keys that become equal collide: if 3 and 7 are both answered with 9, a
            // std::map keeps the first pair and drops the second.
            if (m_ReadPPtrs)
            {
                data.clear();
                for (auto& entry : entries)
                    data.insert(std::move(entry));
            }
        }
        else if constexpr (SerializeTraits<Value>::kMightContainPPtr)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            // No flags are passed here, since the push above already has them in force for each
            // value.
            for (auto& entry : data)
                Transfer(entry.second, "second");
            if (metaFlags != 0)
                PopMetaFlag();
        }
        else
        {
            (void)data;
            (void)metaFlags;
        }
    }

    template<class Set>
    void TransferSTLStyleSet(Set& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename Set::key_type Key;
        if constexpr (SerializeTraits<Key>::kMightContainPPtr)
        {
            // Set elements are const in place, so copies are visited and, with write-back, a new
            // set is built from them. Elements that became equal merge in a std::set, which may
            // leave it smaller.
            std::vector<Key> elements(data.begin(), data.end());
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            for (auto& element : elements)
                SerializeTraits<Key>::Transfer(element, *this);
            if (metaFlags != 0)
                PopMetaFlag();
            if (m_ReadPPtrs)
                data = Set(elements.begin(), elements.end());
        }
        else
        {
            (void)data;
            (void)metaFlags;
        }
    }

    // TransferPPtr with `flags` in force as if pushed around this one
    // reference, without the push and pop: a script class's reference
    // fields each carry their own flags.
    bool TransferPPtrWithMetaFlags(int32_t& instanceID, TransferMetaFlags flags)
    {
        if (m_Functor == nullptr)
            return false;
        // The union is made for this call alone: with 1 in force and flags of 4 the functor gets
        // 5, and the next pointer sees 1 again.
        const int32_t generated = m_Functor->GenerateInstanceID(instanceID, m_CachedMetaFlags | flags);
        if (!m_ReadPPtrs)
            return false;
        instanceID = generated;
        return true;
    }
    // True means that instanceID was assigned, even if the answer equals the old value; false
    // means that it was left alone, for want of a functor or because write-back is off.
    bool TransferPPtr(int32_t& instanceID)
    {
        if (m_Functor == nullptr)
            return false;
        const int32_t generated = m_Functor->GenerateInstanceID(instanceID, m_CachedMetaFlags);
        // Tested after the call, so a pass without write-back still shows the functor each pointer
        // that gets here.
        if (!m_ReadPPtrs)
            return false;
        instanceID = generated;
        return true;
    }

    // The size is left as it was, so a caller cannot take a byte count from this pass.
    void TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)size;
        (void)name;
        (void)metaFlags;
    }
    void TransferTypelessData(uint32_t size, const void* data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        (void)size;
        (void)data;
        (void)metaFlags;
    }
    template<class Info>
    void TransferStreamingInfo(const char* name, Info& info)
    {
        (void)name;
        (void)info;
    }

private:
    GenerateIDFunctor* m_Functor;
    // Nesting is shallow: a pass, made for each object remapped, allocates
    // nothing for its flags.
    InlineDynamicArray<TransferMetaFlags, 8> m_MetaFlags;
    // Equal to the last entry of m_MetaFlags between calls; push and pop have to change both
    // together.
    TransferMetaFlags m_CachedMetaFlags;
    bool m_ReadPPtrs;
};

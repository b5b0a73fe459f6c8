#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/dynamic_array.h"

// An object in a file: the global file index and the object's path ID there.
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex;
    int64_t localIdentifierInFile;

    bool operator<(const SerializedObjectIdentifier& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return localIdentifierInFile < other.localIdentifierInFile;
    }
    bool operator==(const SerializedObjectIdentifier& other) const
    {
        return serializedFileIndex == other.serializedFileIndex && localIdentifierInFile == other.localIdentifierInFile;
    }
};

// Hands map nodes out of one MemoryPool; anything that does not fit a block
// (never a node of the Remapper's maps) goes to the heap.
template<class T>
class RemapperPoolAllocator
{
public:
    typedef T value_type;
    template<class U>
    struct rebind { typedef RemapperPoolAllocator<U> other; };

    explicit RemapperPoolAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template<class U>
    RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) : m_Pool(other.GetPool()) {}

    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
        {
            void* block = m_Pool->AllocateBlock();
            if (block == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(block);
        }
        return static_cast<T*>(KEMRA_MALLOC(kMemPoolAlloc, count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
            m_Pool->Deallocate(pointer);
        else
            KEMRA_FREE(kMemPoolAlloc, pointer);
    }

    MemoryPool* GetPool() const { return m_Pool; }
    template<class U>
    bool operator==(const RemapperPoolAllocator<U>& other) const { return m_Pool == other.GetPool(); }
    template<class U>
    bool operator!=(const RemapperPoolAllocator<U>& other) const { return m_Pool != other.GetPool(); }

private:
    MemoryPool* m_Pool;
};

// The two-way map between instance IDs and objects in files. IDs issued by the
// maps are positive, even and never reused; a preset block gives one file's
// path IDs 0..H the IDs first + 2P without entering them into the maps.
//
// Thread safety: none; the persistent manager calls it under its main lock.
class Remapper
{
public:
    typedef std::pair<const SerializedObjectIdentifier, int32_t> ForwardValue;
    typedef std::pair<const int32_t, SerializedObjectIdentifier> ReverseValue;
    typedef std::map<SerializedObjectIdentifier, int32_t, std::less<SerializedObjectIdentifier>,
        RemapperPoolAllocator<ForwardValue>>
        ForwardMap;
    typedef std::map<int32_t, SerializedObjectIdentifier, std::less<int32_t>, RemapperPoolAllocator<ReverseValue>>
        ReverseMap;

    // The pool's block fits the larger of the two maps' nodes, as this
    // platform's standard library lays them out.
    static const size_t kNodeSize;

    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // 0 for file index -1; the same ID for the same pair every time.
    int32_t GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier);
    // GetOrGenerateInstanceID of each path ID of one file, in order, into
    // `out`. Path IDs in ascending order (a file's table order) walk the map
    // once instead of searching it for each.
    void GetOrGenerateInstanceIDs(int32_t fileIndex, const int64_t* pathIDs, size_t count, int32_t* out);
    // False, with {-1, 0}, for an ID that belongs to no file.
    bool InstanceIDToSerializedObject(int32_t instanceID, SerializedObjectIdentifier& out) const;
    void RemoveInstanceID(int32_t instanceID);
    // Removes every entry of the file from both maps.
    void RemoveFile(int32_t fileIndex);
    // Appends the IDs that the maps give objects of the file.
    void GetInstanceIDsOfFile(int32_t fileIndex, std::vector<int32_t>& out) const;

    // Opens a preset block for `fileIndex` covering path IDs 0..highestPathID
    // and answers its first ID. False (no block) when the block's last ID would
    // not fit a positive 32-bit ID or highestPathID is negative.
    bool SetupPresetBlock(int32_t fileIndex, int64_t highestPathID, int32_t& firstID);
    void ClearPresetBlock();
    bool IsPresetBlockActive() const { return m_PresetFileIndex != -1; }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    // Raises the highest issued ID to `instanceID` when it is lower.
    void RaiseHighestInstanceID(int32_t instanceID);

    size_t GetForwardCount() const { return m_Forward.size(); }
    size_t GetReverseCount() const { return m_Reverse.size(); }
    size_t GetPoolBubbleCount() const { return m_Pool.GetBubbleCount(); }
    size_t GetPoolBlockSize() const { return m_Pool.GetBlockSize(); }
    size_t GetPoolBlocksPerBubble() const { return m_Pool.GetBlocksPerBubble(); }

private:
    // The IDs of a run of one file's path IDs from the file table, up to the
    // first path ID it does not hold; answers how many were found.
    size_t FindInFileTable(int32_t fileIndex, const int64_t* pathIDs, size_t count, int32_t* out);
    void GetOrGenerateFromMaps(int32_t fileIndex, const int64_t* pathIDs, size_t count, int32_t* out);
    void ForwardMapChanged() { ++m_ForwardChanges; }

    MemoryPool m_Pool;
    ForwardMap m_Forward;
    ReverseMap m_Reverse;
    int32_t m_HighestInstanceID;
    int32_t m_PresetFirstID;
    int32_t m_PresetLastID;
    int32_t m_PresetFileIndex;
    // One file's entries in path-ID order, copied from the forward map and
    // kept while the map is unchanged: a file read again finds its objects'
    // IDs by a forward scan of one array instead of a step from tree node to
    // tree node for each.
    struct FileTableEntry
    {
        int64_t pathID;
        int32_t instanceID;
    };
    dynamic_array<FileTableEntry> m_FileTable;
    int32_t m_FileTableIndex;
    uint64_t m_FileTableChanges;
    uint64_t m_ForwardChanges;
};

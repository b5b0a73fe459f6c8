#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/Compressor.h"
#include "Runtime/Files/VirtualFileSystem.h"

// One decompressed block, or a window of a streamed one.
struct ArchiveBlockCacheSlot
{
    ArchiveBlockCacheSlot() : data(kMemDynamicArray), input(kMemDynamicArray) {}

    int block = -1;
    uint32_t windowStart = 0;
    dynamic_array<uint8_t> data;
    std::atomic<int> users{0};
    // 1 while one thread decompresses into the slot or reads its window.
    std::atomic<int> busy{0};
    int stamp = 0;
    void* streamState = nullptr;
    // The type whose decompressor made the stream state.
    int streamType = 0;
    dynamic_array<uint8_t> input;
    uint32_t inputPosition = 0;
    uint32_t consumed = 0;
};

// Reads an archive container in any of its layouts: the header and tables,
// then the data stream, straight from the file for stored blocks, through a
// cache of decompressed blocks, and window by window for streamed ones.
// Shared by reference (created at 1, released with label "File"); keeps the
// file open only while OpenFile calls outnumber CloseFile calls.
// Thread safety: any number of threads read at once. The file lock guards
// the accessor and the open count, the cache lock the slot list; each slot's
// users and busy flag are atomics; decompression runs outside both locks.
class ArchiveStorageReader : public ThreadSharedObject
{
public:
    // Streamed blocks are decoded in windows of at most this many bytes out
    // and read this many compressed bytes in at a time.
    static constexpr uint32_t kStreamWindowSize = 131072;

    ArchiveStorageReader();
    ~ArchiveStorageReader() override;

    // Binds an entry to `path` and reads the header and tables; the archive's
    // signature lies at `baseOffset` in the file. 0, -1 not supported, 1 read error.
    int Initialize(const char* path, uint64_t baseOffset);
    // The same on an existing entry. On success the file stays open for the
    // caller to close.
    int ReadHeaderAndTables(const VfsEntry& entry, uint64_t baseOffset);

    bool OpenFile();
    void CloseFile();

    // Reads the data stream. False before a header was read, at or past its
    // end, and on a failed read or decompression; a file that ends inside a
    // whole block delivers fewer bytes and answers true.
    bool ReadData(uint64_t offset, uint64_t size, void* buffer, uint64_t* read);
    bool HasStreamedCompressedBlocks() const;

    const ArchiveHeaderRecord& GetHeader() const { return m_Header; }
    const ArchiveBlockArray& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeArray& GetNodes() const { return m_Nodes; }
    bool IsDirectoryKnown() const { return m_DirectoryKnown.load(std::memory_order_acquire); }
    const dynamic_array<uint64_t>& GetUncompressedBlockStarts() const { return m_UncompressedStarts; }
    // Relative to the data offset.
    const dynamic_array<uint64_t>& GetStoredBlockStarts() const { return m_StoredStarts; }
    uint64_t GetDataStreamSize() const;
    uint64_t GetDataOffset() const { return m_DataOffset; }
    const EngineString& GetMountName() const { return m_MountName; }
    void SetMountName(const EngineString& name) { m_MountName = name; }
    int GetOpenCount();

    // Puts in the decompressor of a type before first use (tests count
    // decompressions through it); the reader frees it with label "File".
    void SetDecompressor(int type, IDecompressor* decompressor);

    void ReleaseReader() { Release(kMemFile); }

private:
    int ReadLayout(uint64_t baseOffset, uint64_t* dataOffset);
    int ReadCurrentLayout(uint64_t baseOffset, uint64_t* dataOffset);
    int ReadStreamedLayout(uint64_t baseOffset, uint64_t* dataOffset);
    int ReadOldArchiveLayout(uint64_t baseOffset, uint64_t* dataOffset);
    int ReadArea(uint64_t areaPosition, dynamic_array<uint8_t>& area);
    int ParseBlocksAndDirectory(ArchiveFieldReader& fields);
    // -1 incomplete, 0 parsed, 1 invalid.
    int ParseOlderDirectory(ArchiveFieldReader& fields);
    int CheckStoredRanges(uint64_t dataOffset, uint64_t limit);
    int CheckNodeRanges();
    int CheckNodePaths();
    // The ranges and paths of the directory's nodes.
    int CheckDirectory();
    // No block gives more than the nodes' data stream has left.
    int CheckBlocksAgainstNodes();
    int Violation(const char* field);
    // The directory's `nodeCount` node records (offset, size, flags, path),
    // into m_Nodes; a count the rest of the table cannot hold is a violation.
    int ReadNodeTable(ArchiveFieldReader& fields, uint32_t nodeCount);
    // A layout's last steps: its stored ranges, blocks and directory
    // checked, the block starts built, the directory known.
    int CheckAndKnowDirectory(uint64_t dataOffset, uint64_t limit);
    void BuildBlockStarts();

    // Raw bytes of the data area (stored offsets), under the file lock.
    bool RawRead(uint64_t storedOffset, uint64_t size, void* out, uint64_t* read);
    // Reads up to `size` stored bytes in pieces, so that memory grows only
    // with bytes that exist. -2 on a failed read, else 0.
    int RawReadGrowing(uint64_t storedOffset, uint64_t size, dynamic_array<uint8_t>& out);

    bool ReadFromBlock(int block, uint32_t offset, uint32_t count, uint8_t* out, uint32_t* delivered);
    ArchiveBlockCacheSlot* LookUpSlot(int block, uint32_t offset);
    // 0 success, 1 short read (nothing to deliver, not an error), -1 failure.
    int ClaimAndDecompress(int block, ArchiveBlockCacheSlot** claimed);
    void PrepareSlot(ArchiveBlockCacheSlot& slot, int block);
    void EmptySlot(ArchiveBlockCacheSlot& slot);
    void ReleaseSlot(ArchiveBlockCacheSlot& slot);
    int DecompressWholeBlock(ArchiveBlockCacheSlot& slot);
    bool DecompressLz4Into(int block, uint8_t* out, uint32_t* delivered);
    // 0 window filled, 1 block exhausted, -1 decompression failed, -2 read failed.
    int DecompressNextWindow(ArchiveBlockCacheSlot& slot, bool first);
    IDecompressor* GetDecompressor(int type);
    void FreeCache();

    void OfferToDirectorySearch(uint64_t offset, const uint8_t* bytes, uint64_t count);

    ArchiveHeaderRecord m_Header;
    ArchiveBlockArray m_Blocks;
    ArchiveNodeArray m_Nodes;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_StoredStarts;
    dynamic_array<uint8_t> m_DirectoryBytes;
    bool m_CollectingDirectory;
    bool m_DirectoryInvalid;
    std::atomic<bool> m_DirectoryKnown;
    Mutex m_DirectoryMutex;
    VfsEntry m_Entry;
    FileAccessor m_Accessor;
    uint64_t m_DataOffset;
    int m_OpenCount;
    Mutex m_FileMutex;
    EngineString m_MountName;
    bool m_SkipSizeField;
    dynamic_array<ArchiveBlockCacheSlot*> m_Cache;
    Mutex m_CacheMutex;
    int m_UseCounter;
    IDecompressor* m_Decompressors[kCompressionTypeCount];
};

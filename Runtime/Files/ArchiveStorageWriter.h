#pragma once

#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/Compressor.h"
#include "Runtime/Files/VirtualFileSystem.h"

// Writes an archive in the current layout: the data in blocks (LZ4 chunks,
// or one streamed stored block), then the stored block-and-directory area,
// and last the header; the CRC-32 covers the uncompressed data. The area
// goes at the end unless asked to follow the header, in which case the data
// is first written to "<path>.tmp" and copied behind it.
// Thread safety: one thread at a time.
class ArchiveStorageWriter
{
public:
    ArchiveStorageWriter();
    ~ArchiveStorageWriter();
    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    bool Initialize(const char* path, bool areaAfterHeader, bool webSignature);
    bool BeginBlock(int compressionType, int level, uint32_t chunkSize);
    bool BeginStreamedBlock(int compressionType, int level);
    bool AddData(const void* data, uint64_t size);
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    bool Finalize(uint32_t* crc);

    const ArchiveBlockArray& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeArray& GetNodes() const { return m_Nodes; }
    // Tests and benchmarks replace the compressor to see what it is given.
    void SetCompressor(ICompressor* compressor);

    static constexpr uint32_t kStreamedChunkSize = 0xFFFFFFFFu;
    static constexpr size_t kCopyPieceSize = 32768;

private:
    bool FinishBlock();
    bool WriteChunk(const uint8_t* data, uint32_t size);
    bool WriteStreamed(const uint8_t* data, uint64_t size, bool final);
    bool ReserveHeader();
    bool CopyTemporaryData();
    bool Fail(const char* format);
    void DestroyCompressor();

    EngineString m_Path;
    FileAccessor m_Accessor;
    std::map<EngineString, size_t, std::less<EngineString>, stl_allocator<std::pair<const EngineString, size_t>, kMemFile>>
        m_NodeNames;
    ArchiveHeaderRecord m_Header;
    ArchiveBlockArray m_Blocks;
    ArchiveNodeArray m_Nodes;
    uint64_t m_DataBytesIn;
    uint64_t m_DataBytesOut;
    uint32_t m_Checksum;
    uint32_t m_CompressionLevel;
    uint32_t m_ChunkSize;
    ICompressor* m_Compressor;
    void* m_CompressorState;
    dynamic_array<uint8_t> m_ChunkBuffer;
    dynamic_array<uint8_t> m_CompressionBuffer;
    uint32_t m_BlockUncompressed;
    uint32_t m_BlockStored;
    uint16_t m_BlockFlags;
    bool m_BlockBegun;
};

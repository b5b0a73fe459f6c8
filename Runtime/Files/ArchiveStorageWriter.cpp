/*
 * Builds an archive in the order Initialize, then BeginBlock and AddData for each block, AddNode
 * for the named ranges, and Finalize. AddData either gathers bytes into fixed-size chunks for
 * WriteChunk or passes them straight to WriteStreamed. Both keep the running checksum, the byte
 * totals and the block records that Finalize turns into the area and the header. Starting a block
 * finishes the one before it, and Finalize finishes the last. Nodes are only recorded,
 * independently of the blocks, and reach the file with the area.
 */
#include "Runtime/Files/ArchiveStorageWriter.h"

#include <cstring>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

ArchiveStorageWriter::ArchiveStorageWriter()
    : m_DataBytesIn(0), m_DataBytesOut(0), m_Checksum(CRC32::Init()), m_CompressionLevel(5), m_ChunkSize(0),
      m_Compressor(nullptr), m_CompressorState(nullptr), m_ChunkBuffer(kMemDynamicArray),
      m_CompressionBuffer(kMemDynamicArray), m_BlockUncompressed(0), m_BlockStored(0), m_BlockFlags(0),
      m_BlockBegun(false)
{
    m_Header.signature = kArchiveSignatureFS;
}

ArchiveStorageWriter::~ArchiveStorageWriter()
{
    DestroyCompressor();
    m_Accessor.Close();
}

void ArchiveStorageWriter::DestroyCompressor()
{
    if (m_Compressor == nullptr)
        return;
    // The stream state is released through the compressor that made it, so this has to come before
    // the compressor is destroyed.
    if (m_CompressorState != nullptr)
        m_Compressor->ReleaseStreamState(m_CompressorState);
    m_CompressorState = nullptr;
    ::DestroyCompressor(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

// Takes ownership: the compressor given here is destroyed by the writer. BeginBlock keeps it only
// while its type equals the type the block asks for, and otherwise destroys it and creates its
// own.
void ArchiveStorageWriter::SetCompressor(ICompressor* compressor)
{
    DestroyCompressor();
    m_Compressor = compressor;
}

// Expects a format with a single %s, which receives the archive path. It returns false so that a
// caller can log and leave in one statement.
bool ArchiveStorageWriter::Fail(const char* format)
{
    LogError(FormatString(format, m_Path.c_str()));
    return false;
}

// Leaves the write position just past the space for the header, so the next write lands behind it.
// Finalize comes back to offset 0 to fill the space.
bool ArchiveStorageWriter::ReserveHeader()
{
    uint64_t headerSize = ArchiveHeaderSize(m_Header);
    if (!m_Accessor.SetLength(headerSize) || !m_Accessor.Seek((int64_t)headerSize, kSeekBegin))
        return Fail("Unable to reserve header in the archive file: '%s'");
    return true;
}

bool ArchiveStorageWriter::Initialize(const char* path, bool areaAfterHeader, bool webSignature)
{
    m_Path = path != nullptr ? path : "";
    m_Nodes.clear();
    m_NodeNames.clear();
    m_Blocks.clear();
    m_DataBytesIn = 0;
    m_DataBytesOut = 0;
    m_Checksum = CRC32::Init();
    // Set before ReserveHeader runs, since the header size is computed from m_Header.
    m_Header.flags = areaAfterHeader ? 0u : (uint32_t)kArchiveAreaAtEnd;
    if (webSignature)
        m_Header.flags |= kArchiveWebSignature;
    // An area in front of the data can't be written yet, because its size depends on blocks and
    // nodes still to come. The data therefore waits in a temporary file.
    EngineString opened = areaAfterHeader ? m_Path + ".tmp" : m_Path;
    if (!m_Accessor.Open(opened.c_str(), kWritePermission))
    {
        LogError(FormatString("Unable to open archive file for writing: '%s'", opened.c_str()));
        return false;
    }
    // The temporary file holds block data alone, starting at offset 0, so only a directly written
    // archive reserves its header here.
    return areaAfterHeader || ReserveHeader();
}

bool ArchiveStorageWriter::BeginBlock(int compressionType, int level, uint32_t chunkSize)
{
    // The open block is finished before anything changes, because its buffered bytes still need
    // the old compressor, level and chunk size.
    if (m_BlockBegun && !FinishBlock())
        return false;
    // This also covers a change to kCompressionNone: a compressor left in place would make
    // WriteChunk compress a block meant to be stored.
    if (m_Compressor != nullptr && m_Compressor->GetCompressionType() != compressionType)
        DestroyCompressor();
    m_CompressionLevel = (uint32_t)level;
    m_ChunkSize = chunkSize;
    if (compressionType != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compressionType, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    bool streamed = chunkSize == kStreamedChunkSize;
    if (streamed && m_Compressor != nullptr && !m_Compressor->CreateStreamState(&m_CompressorState, level))
        return false;
    m_BlockUncompressed = 0;
    m_BlockStored = 0;
    // For a chunked block only the streamed bit is read later, as WriteChunk records the type of
    // each chunk itself.
    m_BlockFlags = (uint16_t)((compressionType & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_ChunkBuffer.clear();
    m_BlockBegun = true;
    return true;
}

bool ArchiveStorageWriter::BeginStreamedBlock(int compressionType, int level)
{
    return BeginBlock(compressionType, level, kStreamedChunkSize);
}

// Accepts pieces of any size; how the caller splits the data doesn't change where chunks end. In a
// chunked block, up to one chunk less a byte may stay buffered until the next call or FinishBlock.
bool ArchiveStorageWriter::AddData(const void* data, uint64_t size)
{
    if (!m_BlockBegun)
        return Fail("BeginBlock must be called before adding any data to the archive '%s'!");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_BlockFlags & kArchiveBlockStreamed)
    {
        if (!m_ChunkBuffer.empty())
            return Fail("Compression buffer must not be used for the streamed block!");
        return WriteStreamed(bytes, size, false);
    }
    while (size > 0)
    {
        // A piece that fills a whole empty chunk is compressed where it lies.
        if (m_ChunkBuffer.empty() && size >= m_ChunkSize)
        {
            if (!WriteChunk(bytes, m_ChunkSize))
                return false;
            bytes += m_ChunkSize;
            size -= m_ChunkSize;
            continue;
        }
        size_t before = m_ChunkBuffer.size();
        // Takes no more than the chunk still has room for. With a chunk size of 131072 and 100000
        // bytes buffered, adding 50000 copies 31072, writes the full chunk and goes round again
        // with 18928 left.
        size_t piece = (size_t)std::min<uint64_t>(size, m_ChunkSize - before);
        m_ChunkBuffer.resize_uninitialized(before + piece, true);
        memcpy(m_ChunkBuffer.data() + before, bytes, piece);
        bytes += piece;
        size -= piece;
        if (m_ChunkBuffer.size() == m_ChunkSize)
        {
            bool written = WriteChunk(m_ChunkBuffer.data(), m_ChunkSize);
            // Emptied before the result is looked at, so the buffer doesn't keep a chunk whose
            // write failed.
            m_ChunkBuffer.clear();
            if (!written)
                return false;
        }
    }
    return true;
}

// Writes one chunk and adds one block record for it, so a single BeginBlock can lead to many
// records. Totals and record are updated only after the whole chunk is written.
bool ArchiveStorageWriter::WriteChunk(const uint8_t* data, uint32_t size)
{
    m_Checksum = CRC32::Update(m_Checksum, data, size);
    const uint8_t* stored = data;
    uint32_t storedSize = size;
    int type = kCompressionNone;
    if (m_Compressor != nullptr)
    {
        m_CompressionBuffer.resize_uninitialized(size);
        uint32_t compressedSize = size;
        // The compressed form is used only when it is strictly smaller. A 1000-byte chunk that
        // compresses to 1000 bytes, or fails to compress, is stored as it is with type
        // kCompressionNone, so chunks of one block can differ in type.
        if (m_Compressor->Compress(data, size, m_CompressionBuffer.data(), &compressedSize, (int)m_CompressionLevel) &&
            compressedSize < size)
        {
            stored = m_CompressionBuffer.data();
            storedSize = compressedSize;
            type = m_Compressor->GetCompressionType();
        }
    }
    uint64_t written = 0;
    if (!m_Accessor.Write(storedSize, stored, &written) || written != storedSize)
        return Fail("Failed to write compressed chunk to the archive '%s'!");
    m_DataBytesIn += size;
    m_DataBytesOut += storedSize;
    m_Blocks.push_back(ArchiveBlockRecord{size, storedSize, (uint16_t)type});
    m_BlockUncompressed = 0;
    m_BlockStored = 0;
    return true;
}

// Sums up the sizes over any number of calls; the single record for the block is added by the
// final call, which FinishBlock makes with no data.
bool ArchiveStorageWriter::WriteStreamed(const uint8_t* data, uint64_t size, bool final)
{
    if (size > 0)
    {
        m_Checksum = CRC32::Update(m_Checksum, data, (size_t)size);
        uint64_t written = 0;
        // No compressor of the engine streams: the data goes as it is.
        if (!m_Accessor.Write(size, data, &written) || written != size)
            return Fail("Failed to write compressed stream to the archive '%s'!");
        m_BlockUncompressed += (uint32_t)size;
        m_BlockStored += (uint32_t)size;
        m_DataBytesIn += size;
        m_DataBytesOut += size;
    }
    // A streamed block that received no bytes leaves no record.
    if (final && m_BlockUncompressed > 0)
    {
        m_Blocks.push_back(ArchiveBlockRecord{m_BlockUncompressed, m_BlockStored, m_BlockFlags});
        m_BlockUncompressed = 0;
        m_BlockStored = 0;
    }
    return true;
}

bool ArchiveStorageWriter::FinishBlock()
{
    // Taken down first, so that after a failure here neither BeginBlock nor Finalize tries to
    // finish the same block again.
    m_BlockBegun = false;
    if (m_BlockFlags & kArchiveBlockStreamed)
        return WriteStreamed(nullptr, 0, true);
    if (m_ChunkBuffer.empty())
        return true;
    // The last chunk may be shorter than the others: 10 bytes with a chunk size of 4 are written
    // as 4, 4 and 2.
    bool written = WriteChunk(m_ChunkBuffer.data(), (uint32_t)m_ChunkBuffer.size());
    m_ChunkBuffer.clear();
    return written;
}

bool ArchiveStorageWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    EngineString name(path != nullptr ? path : "");
    if (m_NodeNames.find(name) != m_NodeNames.end())
    {
        LogError(FormatString("Node '%s' already exists in the archive", name.c_str()));
        return false;
    }
    for (const ArchiveNodeRecord& node : m_Nodes)
    {
        // Ranges are half-open, so nodes may touch. Next to a node covering 0 to 100, one starting
        // at 100 is accepted and one starting at 99 with a size of 1 is refused. An empty node at
        // 50 is refused too, as it lies inside.
        if (offset < node.offset + node.size && node.offset < offset + size)
        {
            LogError(FormatString("Node '%s' overlaps with existing node '%s' in the archive", name.c_str(),
                node.path.c_str()));
            return false;
        }
    }
    // The index the record gets from the push_back below, so the map entry has to be made first.
    m_NodeNames[name] = m_Nodes.size();
    m_Nodes.push_back(ArchiveNodeRecord{offset, size, flags, name});
    return true;
}

// Appends the temporary data at the current position of m_Accessor, which Finalize has left right
// behind the area.
bool ArchiveStorageWriter::CopyTemporaryData()
{
    EngineString temporary = m_Path + ".tmp";
    FileAccessor source;
    if (!source.Open(temporary.c_str(), kReadPermission))
        return Fail("Unable to open temporary archive file for reading: '%s'");
    uint8_t* buffer = static_cast<uint8_t*>(KEMRA_MALLOC(kMemTempAlloc, kCopyPieceSize));
    uint64_t copied = 0;
    for (;;)
    {
        uint64_t read = 0, written = 0;
        // End of file, a failed read and a failed write all leave the loop the same way; the
        // comparison of the copied count with m_DataBytesOut tells success from failure.
        if (!source.Read(kCopyPieceSize, buffer, &read) || read == 0)
            break;
        if (!m_Accessor.Write(read, buffer, &written) || written != read)
            break;
        copied += read;
    }
    KEMRA_FREE(kMemTempAlloc, buffer);
    if (copied != m_DataBytesOut)
        return Fail("Copying data failed when creating archive file: '%s'");
    // Closed before the deletion, because some platforms refuse to delete a file that is still
    // open.
    source.Close();
    VfsEntry(temporary.c_str()).Delete(false);
    return true;
}

bool ArchiveStorageWriter::Finalize(uint32_t* crc)
{
    if (m_BlockBegun && !FinishBlock())
        return Fail("Unable to process final block of to archive file: '%s'");
    bool areaAtEnd = (m_Header.flags & kArchiveAreaAtEnd) != 0;
    if (!areaAtEnd)
    {
        // Closing comes before CopyTemporaryData opens the same file for reading, and frees
        // m_Accessor for the final path.
        if (!m_Accessor.Close())
            return Fail("Failed to close temporary archive file: '%s'");
        if (!m_Accessor.Open(m_Path.c_str(), kWritePermission))
        {
            LogError(FormatString("Unable to open final archive file for writing: %s", m_Path.c_str()));
            return false;
        }
        if (!ReserveHeader())
            return false;
    }
    uint32_t checksum = CRC32::Finalize(m_Checksum);
    EngineString area = ArchiveWriteArea(m_Blocks, m_Nodes);
    uint64_t headerSize = ArchiveHeaderSize(m_Header);
    // Both sizes are equal because the area is stored without compression.
    m_Header.infoCompressedSize = (uint32_t)area.size();
    m_Header.infoUncompressedSize = (uint32_t)area.size();
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveHasDirectory;
    // The sum is the same in both layouts: a 50-byte header, a 200-byte area and 1000 stored bytes
    // give 1250. It counts stored bytes, not the uncompressed ones.
    m_Header.totalSize = area.size() + headerSize + m_DataBytesOut;
    uint64_t written = 0;
    if (!m_Accessor.Write(area.size(), area.data(), &written) || written != area.size())
        return Fail("Unable to write directory to archive file: '%s'");
    if (!areaAtEnd && !CopyTemporaryData())
        return false;
    // The header goes last because its sizes are known only now; it overwrites the space
    // ReserveHeader left.
    if (!m_Accessor.Seek(0, kSeekBegin))
        return Fail("Unable to seek archive file: '%s'");
    EngineString header = ArchiveWriteHeader(m_Header);
    if (!m_Accessor.Write(header.size(), header.data(), &written) || written != header.size())
        return Fail("Unable to write header to archive file: '%s'");
    uint64_t expected = m_Header.totalSize;
    uint64_t actual = m_Accessor.GetSize();
    if (actual != expected)
    {
        LogError(FormatString("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
            (unsigned long long)expected, (unsigned long long)actual));
        return false;
    }
    if (!m_Accessor.Close())
        return Fail("Failed to close archive file: '%s'");
    // Set only once every step has succeeded; the caller may pass null when it doesn't need the
    // checksum.
    if (crc != nullptr)
        *crc = checksum;
    return true;
}

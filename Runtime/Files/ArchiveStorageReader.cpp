/*
 * Reads archives of several layouts and serves their contents as one continuous uncompressed
 * stream. ReadHeaderAndTables picks the layout by signature, checks the tables and builds running
 * sums that map stream offsets to blocks and blocks to stored bytes. ReadData walks the blocks:
 * those stored as they are come straight from the file, the others are decompressed, mostly
 * through cache slots shared between threads. A slot is held by its user count and guarded by its
 * busy flag while it changes; m_CacheMutex covers claiming and emptying, m_FileMutex the file.
 * Where the directory lies inside compressed data, leading reads are offered to a search that
 * parses it once enough has arrived.
 */
#include "Runtime/Files/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Files/Lz4Compressor.h"

namespace
{
// Pieces in which bytes of unproven size are read and decoded, so that a
// size field alone never reserves memory.
constexpr uint64_t kGrowingPiece = 1024 * 1024;
constexpr uint64_t kFirstOutputPiece = 65536;
// The size field "KemraWeb" data keeps between its properties and its stream.
constexpr uint64_t kWebSizeFieldBytes = 8;
constexpr uint64_t kWebPropertiesBytes = 5;
constexpr double kBusyPollSeconds = 0.01;
// The most a block may claim to give: a block is decoded whole into memory.
constexpr uint32_t kMaxBlockUncompressedSize = 2u << 30;

// A node path as the mounted archive can serve it: not empty, not absolute,
// and no ".." part that would climb out of the archive.
bool IsPlainNodePath(const char* path)
{
    if (path[0] == '\0' || path[0] == '/')
        return false;
    for (const char* part = path; *part != '\0';)
    {
        const char* end = std::strchr(part, '/');
        size_t length = end != nullptr ? (size_t)(end - part) : std::strlen(part);
        // Only a part that is exactly two dots is refused: "a/../b" fails, while "a..b/c" and
        // "..data/x" pass.
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        if (*part == '/')
            ++part;
    }
    return true;
}

// Decodes a whole LZMA stream into `out`, growing it with the output, up to
// `outputSize` bytes.
bool DecodeLzmaGrowing(IDecompressor& decompressor, const uint8_t* in, uint64_t inSize, uint64_t outputSize,
    dynamic_array<uint8_t>& out)
{
    // Returning true does not promise outputSize bytes: a stream that stops giving output early
    // also ends the loop. Callers compare the size of `out` themselves.
    void* state = nullptr;
    if (!decompressor.CreateStreamState(&state, outputSize))
        return false;
    out.clear();
    uint64_t inDone = 0;
    bool ok = true;
    while (out.size() < outputSize)
    {
        // Room for as much again as was produced, so memory follows the output.
        size_t before = out.size();
        // When each piece is filled, an output of 300000 bytes grows to 65536, 131072, 262144 and
        // then 300000. A stated size far beyond the real output therefore costs at most about
        // twice what was decoded.
        uint64_t piece = std::min<uint64_t>(std::max<uint64_t>(kFirstOutputPiece, before), outputSize - before);
        out.resize_uninitialized(before + (size_t)piece);
        // The decoder takes 32-bit sizes, so a larger input is handed over in parts and inDone
        // remembers how far it got.
        uint32_t sourceSize = (uint32_t)std::min<uint64_t>(inSize - inDone, 0x7FFFFFFF);
        uint32_t produced = (uint32_t)piece;
        if (!decompressor.DecompressStream(state, in + inDone, &sourceSize, out.data() + before, &produced, true))
        {
            // Drops the piece that was not filled, so `out` holds only decoded bytes after a
            // failure.
            out.resize_uninitialized(before);
            ok = false;
            break;
        }
        inDone += sourceSize;
        out.resize_uninitialized(before + produced);
        // Without new output another round would change nothing, and the loop would not end.
        if (produced == 0)
            break;
    }
    decompressor.ReleaseStreamState(state);
    return ok;
}
}

ArchiveStorageReader::ArchiveStorageReader()
    : m_UncompressedStarts(kMemDynamicArray), m_StoredStarts(kMemDynamicArray), m_DirectoryBytes(kMemFile),
      m_CollectingDirectory(false), m_DirectoryInvalid(false), m_DirectoryKnown(false), m_DataOffset(0),
      m_OpenCount(0), m_SkipSizeField(false), m_Cache(kMemFile), m_UseCounter(0)
{
    for (IDecompressor*& decompressor : m_Decompressors)
        decompressor = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    // The cache goes first: its stream states are released through the decompressors, which are
    // destroyed last.
    FreeCache();
    m_Accessor.Close();
    for (int type = 0; type < kCompressionTypeCount; ++type)
        DestroyDecompressor(m_Decompressors[type], kMemFile);
}

void ArchiveStorageReader::SetDecompressor(int type, IDecompressor* decompressor)
{
    if (type < 0 || type >= kCompressionTypeCount)
        return;
    MutexAutoLock lock(m_CacheMutex);
    // The reader owns what it is given and destroys it on replacement or in its destructor. After
    // a type out of range, refused above, the decompressor still belongs to the caller.
    DestroyDecompressor(m_Decompressors[type], kMemFile);
    m_Decompressors[type] = decompressor;
}

IDecompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type < 0 || type >= kCompressionTypeCount)
        return nullptr;
    // Covers the creation on first use, so two threads cannot each make one. FreeCache and
    // PrepareSlot already run under this mutex and therefore read the array directly instead of
    // calling here.
    MutexAutoLock lock(m_CacheMutex);
    if (m_Decompressors[type] == nullptr)
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}

uint64_t ArchiveStorageReader::GetDataStreamSize() const
{
    // The array holds one entry more than there are blocks, and the last one is the end of the
    // stream.
    return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts[m_UncompressedStarts.size() - 1];
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const ArchiveBlockRecord& block : m_Blocks)
    {
        if (block.IsStreamed() && block.CompressionType() != kCompressionNone)
            return true;
    }
    return false;
}

// ---- Counted opening ----

bool ArchiveStorageReader::OpenFile()
{
    MutexAutoLock lock(m_FileMutex);
    // The count rises even when the entry already carries an open file, so each successful call
    // needs its CloseFile. A failed open takes its count back below.
    if (m_OpenCount++ == 0 && !m_Accessor.Entry().m_OpenFile)
    {
        if (!m_Accessor.Open(m_Entry, kReadPermission))
        {
            --m_OpenCount;
            LogError(FormatString("Unable to open archive file: %s", m_Entry.Path()));
            return false;
        }
    }
    return true;
}

void ArchiveStorageReader::CloseFile()
{
    MutexAutoLock lock(m_FileMutex);
    // A close without a matching open is ignored and leaves the count at 0.
    if (m_OpenCount <= 0 || --m_OpenCount > 0)
        return;
    // An entry over memory (a file adapter) cannot be opened again once its
    // adapter is closed: it stays open until the reader goes.
    if (m_Entry.Handler() != nullptr)
        m_Accessor.Close();
    // Takes m_CacheMutex while m_FileMutex is held. Reads must therefore not touch the file with
    // m_CacheMutex held, or two threads could block each other; the decompression methods below
    // keep to this order.
    FreeCache();
}

int ArchiveStorageReader::GetOpenCount()
{
    MutexAutoLock lock(m_FileMutex);
    return m_OpenCount;
}

void ArchiveStorageReader::FreeCache()
{
    MutexAutoLock lock(m_CacheMutex);
    // Slots are deleted without a look at their users, so no read may be under way when the last
    // open is closed.
    for (ArchiveBlockCacheSlot* slot : m_Cache)
    {
        if (slot->streamState != nullptr)
        {
            // A state has to go back to the decompressor type that made it, which the slot
            // remembers in streamType.
            if (IDecompressor* decompressor = m_Decompressors[slot->streamType])
                decompressor->ReleaseStreamState(slot->streamState);
        }
        KEMRA_DELETE(slot, kMemFile);
    }
    m_Cache.clear();
}

// ---- Header and tables ----

int ArchiveStorageReader::Initialize(const char* path, uint64_t baseOffset)
{
    VfsEntry entry(path);
    return ReadHeaderAndTables(entry, baseOffset);
}

int ArchiveStorageReader::ReadHeaderAndTables(const VfsEntry& entry, uint64_t baseOffset)
{
    m_Entry = entry;
    // An entry over memory is already open: its accessor takes the same file.
    if (m_Entry.Handler() == nullptr)
        m_Entry.m_OpenFile = entry.m_OpenFile;
    if (!OpenFile())
    {
        LogError(FormatString("Unable to read header from archive file: %s", m_Entry.Path()));
        return kArchiveReadNotSupported;
    }
    uint64_t dataOffset = 0;
    int result = ReadLayout(baseOffset, &dataOffset);
    if (result == kArchiveReadSuccess)
    {
        // The layouts give the data offset relative to the archive's start. From here on it is a
        // position in the file.
        m_DataOffset = baseOffset + dataOffset;
        if (!m_Accessor.Seek((int64_t)m_DataOffset, kSeekBegin))
            result = kArchiveReadError;
    }
    if (result != kArchiveReadSuccess)
    {
        if (result == kArchiveReadNotSupported)
            LogError(FormatString("Unable to read header from archive file: %s", m_Entry.Path()));
        // Clearing the tables makes a later ReadData answer false instead of serving half-read
        // blocks, and CloseFile returns the open counted above. After success the file stays open,
        // and the caller owes the CloseFile.
        m_Blocks.clear();
        m_Nodes.clear();
        m_UncompressedStarts.clear();
        m_StoredStarts.clear();
        m_DirectoryKnown.store(false);
        CloseFile();
        return result;
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::Violation(const char* field)
{
    // Hands back the error code so that a check can log and return in one statement.
    LogError(FormatString("Archive file %s has an invalid %s", m_Entry.Path(), field));
    return kArchiveReadError;
}

int ArchiveStorageReader::ReadLayout(uint64_t baseOffset, uint64_t* dataOffset)
{
    if (!m_Accessor.Seek((int64_t)baseOffset, kSeekBegin))
        return kArchiveReadError;
    // Starts from an empty record, so no field of an earlier read survives in a layout that does
    // not set it.
    m_Header = ArchiveHeaderRecord();
    int result = ArchiveReadSignature(m_Accessor, m_Header);
    if (result != kArchiveReadSuccess)
        return result;
    if (m_Header.signature == kArchiveSignatureArchive)
        return ReadOldArchiveLayout(baseOffset, dataOffset);
    if (m_Header.signature == kArchiveSignatureRaw || m_Header.signature == kArchiveSignatureWeb)
        return ReadStreamedLayout(baseOffset, dataOffset);
    return ReadCurrentLayout(baseOffset, dataOffset);
}

void ArchiveStorageReader::BuildBlockStarts()
{
    m_UncompressedStarts.clear();
    m_StoredStarts.clear();
    m_UncompressedStarts.reserve(m_Blocks.size() + 1);
    m_StoredStarts.reserve(m_Blocks.size() + 1);
    uint64_t uncompressed = 0;
    uint64_t stored = 0;
    // Blocks of 100 and 50 bytes stored in 40 and 50 give the starts 0, 100, 150 and 0, 40, 90.
    // The sums are 64-bit, since block sizes of 32 bits can add up to more.
    m_UncompressedStarts.push_back(0);
    m_StoredStarts.push_back(0);
    for (const ArchiveBlockRecord& block : m_Blocks)
    {
        uncompressed += block.uncompressedSize;
        stored += block.compressedSize;
        m_UncompressedStarts.push_back(uncompressed);
        m_StoredStarts.push_back(stored);
    }
}

int ArchiveStorageReader::CheckStoredRanges(uint64_t dataOffset, uint64_t limit)
{
    uint64_t stored = dataOffset;
    for (const ArchiveBlockRecord& block : m_Blocks)
    {
        // With data at 100, blocks stored in 40 and 50 bytes and a limit of 180, the second block
        // would end at 190 and is refused.
        stored += block.compressedSize;
        // A limit of 0: the archive's size is not known yet.
        if (limit != 0 && stored > limit)
            return Violation("block compressed size");
        // Checked before anything is reserved for the block: no block of ours
        // comes near this, and a larger one could not be held in memory.
        if (block.uncompressedSize > kMaxBlockUncompressedSize)
            return Violation("block uncompressed size");
        // LZ4 cannot expand a block more than this; a larger stated size is a lie.
        int type = block.CompressionType();
        if (!block.IsStoredAsIs() && (type == kCompressionLz4 || type == kCompressionLz4HC) &&
            block.uncompressedSize > Lz4Decompressor::MaxOutputSize(block.compressedSize))
            return Violation("block uncompressed size");
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::CheckBlocksAgainstNodes()
{
    // The data stream ends where the last node ends; a block that claims more
    // than is left of it lies about its size (and would be reserved whole).
    if (m_Nodes.empty())
        return kArchiveReadSuccess;
    uint64_t end = 0;
    // An end that would overflow is held at the maximum instead of wrapping to a small value.
    // CheckNodeRanges refuses such a node later.
    for (const ArchiveNodeRecord& node : m_Nodes)
        end = std::max(end, node.size > UINT64_MAX - node.offset ? UINT64_MAX : node.offset + node.size);
    uint64_t start = 0;
    for (const ArchiveBlockRecord& block : m_Blocks)
    {
        // Testing start first keeps the subtraction from wrapping. With nodes ending at 150,
        // blocks of 100 and 60 fail, because only 50 bytes are left for the second.
        if (start > end || block.uncompressedSize > end - start)
            return Violation("block uncompressed size");
        start += block.uncompressedSize;
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::CheckDirectory()
{
    // Ranges come first. They are compared with the stream size, so BuildBlockStarts must have run
    // before this call.
    int result = CheckNodeRanges();
    return result == kArchiveReadSuccess ? CheckNodePaths() : result;
}

int ArchiveStorageReader::CheckNodePaths()
{
    // A node path names a file of the mounted archive: it stays inside it,
    // and names one node only (else the later one would silently win).
    std::vector<const char*> paths;
    paths.reserve(m_Nodes.size());
    for (const ArchiveNodeRecord& node : m_Nodes)
    {
        if (!IsPlainNodePath(node.path.c_str()))
            return Violation("node path");
        // Pointers into the nodes' own strings: m_Nodes must not change while the list is in use.
        paths.push_back(node.path.c_str());
    }
    // Sorting puts equal paths next to each other, so a single pass over neighbours finds any
    // duplicate.
    std::sort(paths.begin(), paths.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    for (size_t i = 1; i < paths.size(); ++i)
        if (std::strcmp(paths[i - 1], paths[i]) == 0)
            return Violation("node path");
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::CheckNodeRanges()
{
    // Without blocks nothing can be read, whatever the nodes say: the
    // directory is kept as stored.
    if (m_Blocks.empty())
        return kArchiveReadSuccess;
    uint64_t streamSize = GetDataStreamSize();
    for (const ArchiveNodeRecord& node : m_Nodes)
    {
        // Written as a subtraction so that a huge offset plus size cannot wrap and pass. An empty
        // node exactly at the end of the stream is accepted.
        if (node.offset > streamSize || node.size > streamSize - node.offset)
            return Violation("node range");
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ParseBlocksAndDirectory(ArchiveFieldReader& fields)
{
    uint32_t blockCount = 0;
    if (!fields.Skip(16) || !fields.ReadUInt32(blockCount))
        return kArchiveReadError;
    // An entry takes 4 + 4 + 2 = 10 bytes, so the table is sized only for a count the remaining
    // bytes can hold. Five blocks with 49 bytes left are refused.
    if ((uint64_t)blockCount * 10 > fields.Remaining())
        return Violation("block count");
    m_Blocks.resize(blockCount);
    for (ArchiveBlockRecord& block : m_Blocks)
    {
        if (!fields.ReadUInt32(block.uncompressedSize) || !fields.ReadUInt32(block.compressedSize) ||
            !fields.ReadUInt16(block.flags))
            return kArchiveReadError;
    }
    // Without the directory flag the node list stays empty, and CheckBlocksAgainstNodes then has
    // nothing to compare with.
    m_Nodes.clear();
    if (m_Header.flags & kArchiveHasDirectory)
    {
        uint32_t nodeCount = 0;
        if (!fields.ReadUInt32(nodeCount))
            return kArchiveReadError;
        return ReadNodeTable(fields, nodeCount);
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ReadNodeTable(ArchiveFieldReader& fields, uint32_t nodeCount)
{
    // The smallest node takes 21 bytes: two 64-bit fields, 32 bits of flags and the terminator of
    // an empty path.
    if ((uint64_t)nodeCount * 21 > fields.Remaining())
        return Violation("node count");
    m_Nodes.resize(nodeCount);
    for (ArchiveNodeRecord& node : m_Nodes)
    {
        if (!fields.ReadUInt64(node.offset) || !fields.ReadUInt64(node.size) || !fields.ReadUInt32(node.flags) ||
            !fields.ReadCString(node.path))
            return kArchiveReadError;
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ReadArea(uint64_t areaPosition, dynamic_array<uint8_t>& area)
{
    int type = m_Header.flags & kArchiveCompressionTypeMask;
    IDecompressor* decompressor = nullptr;
    if (type != kCompressionNone)
    {
        // Uses a temporary decompressor of its own rather than one of m_Decompressors, and
        // destroys it at the end. The steps between set `result` instead of returning, so that
        // none of them leaks it.
        decompressor = CreateDecompressor(type, kMemTempAlloc);
        if (decompressor == nullptr)
            return kArchiveReadNotSupported;
    }
    int result = kArchiveReadSuccess;
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    if (!m_Accessor.Seek((int64_t)areaPosition, kSeekBegin))
        result = kArchiveReadError;
    while (result == kArchiveReadSuccess && stored.size() < m_Header.infoCompressedSize)
    {
        size_t before = stored.size();
        size_t piece = (size_t)std::min<uint64_t>(kGrowingPiece, m_Header.infoCompressedSize - before);
        // Grows piece by piece, so a stated size beyond the end of the file fails at the first
        // short piece before more is reserved.
        stored.resize_uninitialized(before + piece, true);
        uint64_t read = 0;
        if (!m_Accessor.Read(piece, stored.data() + before, &read) || read != piece)
            result = kArchiveReadError;
    }
    if (result == kArchiveReadSuccess)
    {
        uint32_t expected = m_Header.infoUncompressedSize;
        if (type == kCompressionNone)
        {
            area.assign(stored.begin(), stored.end());
        }
        else if (type == kCompressionLzma)
        {
            // The growing decoder may stop early without failing, hence the second test: the area
            // must have exactly the stated size.
            if (!DecodeLzmaGrowing(*decompressor, stored.data(), stored.size(), expected, area) ||
                area.size() != expected)
                result = kArchiveReadError;
        }
        else if (expected > Lz4Decompressor::MaxOutputSize(stored.size()))
        {
            result = Violation("info uncompressed size");
        }
        else
        {
            area.resize_uninitialized(expected);
            uint32_t sourceSize = (uint32_t)stored.size();
            uint32_t produced = expected;
            if (!decompressor->Decompress(stored.data(), &sourceSize, area.data(), &produced) || produced != expected)
                result = kArchiveReadError;
        }
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
    return result;
}

int ArchiveStorageReader::ReadCurrentLayout(uint64_t baseOffset, uint64_t* dataOffset)
{
    int result = ArchiveReadHeaderFields(m_Accessor, m_Header);
    if (result != kArchiveReadSuccess)
        return result;
    uint64_t total = m_Header.totalSize;
    if (m_Header.flags & kArchiveAreaAtEnd)
    {
        // At the end of an archive of unknown size the area cannot be found.
        if (total == 0)
            return kArchiveReadError;
        // The first test keeps the subtraction in the second from wrapping. With a total of 1000,
        // a header of 50 and an area of 960, only 40 bytes would be left for the header, so the
        // area is refused.
        if (m_Header.infoCompressedSize > total || total - m_Header.infoCompressedSize < ArchiveHeaderSize(m_Header))
            return Violation("info compressed size");
    }
    else if (total != 0 && ArchiveHeaderSize(m_Header) + m_Header.infoCompressedSize > total)
    {
        return Violation("info compressed size");
    }
    dynamic_array<uint8_t> area(kMemTempAlloc);
    result = ReadArea(baseOffset + ArchiveAreaPosition(m_Header), area);
    if (result != kArchiveReadSuccess)
        return result;
    ArchiveMemoryFieldReader fields(area.data(), area.size());
    result = ParseBlocksAndDirectory(fields);
    if (result != kArchiveReadSuccess)
        return result;
    *dataOffset = ArchiveDataOffset(m_Header);
    // A total of 0 is passed on as "limit unknown", which CheckStoredRanges understands.
    return CheckAndKnowDirectory(*dataOffset, total);
}

int ArchiveStorageReader::CheckAndKnowDirectory(uint64_t dataOffset, uint64_t limit)
{
    // The order matters: block sizes are checked before the starts are summed from them, and the
    // directory afterwards because its check needs the stream size those sums give.
    int result = CheckStoredRanges(dataOffset, limit);
    if (result == kArchiveReadSuccess)
        result = CheckBlocksAgainstNodes();
    if (result != kArchiveReadSuccess)
        return result;
    BuildBlockStarts();
    result = CheckDirectory();
    if (result != kArchiveReadSuccess)
        return result;
    // Stored last and with release order, so a thread that sees the flag through an acquiring load
    // also sees the finished nodes and starts.
    m_DirectoryKnown.store(true, std::memory_order_release);
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ReadStreamedLayout(uint64_t baseOffset, uint64_t* dataOffset)
{
    ArchiveFileFieldReader fields(m_Accessor);
    uint32_t headerSize = 0, leadingPairs = 0, pairCount = 0;
    if (!fields.ReadUInt32(m_Header.formatVersion) || !fields.ReadCString(m_Header.playerVersion) ||
        !fields.ReadCString(m_Header.engineVersion))
        return kArchiveReadError;
    uint32_t version = m_Header.formatVersion;
    if (version >= 4 && !fields.Skip(20))
        return kArchiveReadError;
    if (!fields.Skip(4) || !fields.ReadUInt32(headerSize) || !fields.ReadUInt32(leadingPairs) ||
        !fields.ReadUInt32(pairCount))
        return kArchiveReadError;
    // Only the last pair is used below, so at least one must exist. Each takes 8 bytes, and
    // together they must fit in the stated header size, which also bounds the loop.
    if (leadingPairs > pairCount)
        return kArchiveReadError;
    if (pairCount == 0 || (uint64_t)pairCount * 8 > headerSize)
        return Violation("pair count");
    uint32_t compressed = 0, uncompressed = 0;
    // Each round overwrites the pair before it. After the pairs (40, 100) and (90, 150),
    // compressed is 90 and uncompressed 150.
    for (uint32_t i = 0; i < pairCount; ++i)
    {
        if (!fields.ReadUInt32(compressed) || !fields.ReadUInt32(uncompressed))
            return kArchiveReadError;
    }
    // Stays 0 before version 2, and the range check then runs without a limit.
    uint32_t completeSize = 0;
    if (version >= 2 && !fields.ReadUInt32(completeSize))
        return kArchiveReadError;
    if (version >= 3 && !fields.Skip(4))
        return kArchiveReadError;
    bool web = m_Header.signature == kArchiveSignatureWeb;
    m_Header.totalSize = completeSize;
    m_Header.infoCompressedSize = headerSize;
    m_Header.infoUncompressedSize = headerSize;
    m_Header.flags = web ? 0u : (uint32_t)kArchiveHasDirectory;
    // The whole data area becomes a single streamed block, compressed for "KemraWeb" and stored
    // for "KemraRaw".
    ArchiveBlockRecord block = {uncompressed, compressed, (uint16_t)(kArchiveBlockStreamed | (web ? 1 : 0))};
    m_Blocks.assign(1, block);
    *dataOffset = headerSize;
    int result = CheckStoredRanges(headerSize, completeSize);
    if (result != kArchiveReadSuccess)
        return result;
    if (web && m_Blocks[0].compressedSize > kWebSizeFieldBytes)
    {
        // Takes the size field out of the block, so 1000 stored bytes count as 992. RawRead steps
        // over the gap. This comes after the range check, which needs the full size, and before
        // the starts are built.
        m_SkipSizeField = true;
        m_Blocks[0].compressedSize -= kWebSizeFieldBytes;
    }
    BuildBlockStarts();
    // The directory is still unknown here: it lies inside the compressed data and is picked up by
    // OfferToDirectorySearch as reads deliver it.
    if (web)
        return kArchiveReadSuccess;
    // "KemraRaw" data is stored: its directory is read where it lies.
    if (!m_Accessor.Seek((int64_t)(baseOffset + headerSize), kSeekBegin))
        return kArchiveReadError;
    result = ParseOlderDirectory(fields);
    // Bytes that are missing (-1) and a directory that is invalid (1) both end as a read error
    // here.
    if (result != 0)
        return kArchiveReadError;
    m_DirectoryKnown.store(true, std::memory_order_release);
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ParseOlderDirectory(ArchiveFieldReader& fields)
{
    // Answers 0 when the directory was parsed, -1 when the bytes at hand are too few and 1 when it
    // is invalid. OfferToDirectorySearch retries after -1 and gives up after 1.
    uint32_t count = 0;
    if (!fields.ReadUInt32(count))
        return -1;
    // The smallest entry takes 9 bytes: the terminator of an empty path and two 32-bit fields.
    if ((uint64_t)count * 9 > fields.Remaining())
    {
        // A stream still arriving may simply not hold the whole directory yet;
        // only a count that the whole data stream cannot hold is a fault.
        if ((uint64_t)count * 9 > GetDataStreamSize())
        {
            Violation("directory count");
            return 1;
        }
        return -1;
    }
    // Parsed into a local list, so running out of bytes halfway leaves m_Nodes untouched.
    ArchiveNodeArray nodes;
    nodes.resize(count);
    for (ArchiveNodeRecord& node : nodes)
    {
        uint32_t offset = 0, size = 0;
        if (!fields.ReadCString(node.path) || !fields.ReadUInt32(offset) || !fields.ReadUInt32(size))
            return -1;
        node.offset = offset;
        node.size = size;
        // This layout stores no flags for a node, so the one flag is derived from its name.
        node.flags = IsSerializedFileName(node.path.c_str()) ? (uint32_t)kArchiveNodeSerializedFile : 0u;
    }
    m_Nodes.swap(nodes);
    if (CheckDirectory() != kArchiveReadSuccess)
    {
        m_Nodes.clear();
        return 1;
    }
    return 0;
}

int ArchiveStorageReader::ReadOldArchiveLayout(uint64_t baseOffset, uint64_t* dataOffset)
{
    ArchiveFileFieldReader fields(m_Accessor);
    uint64_t headerPosition = 0;
    if (!fields.ReadUInt64(headerPosition))
        return kArchiveReadError;
    // The position is relative to the archive's start, and the table offset read further down is
    // relative to this header.
    if (!m_Accessor.Seek((int64_t)(baseOffset + headerPosition), kSeekBegin))
        return kArchiveReadError;
    if (!fields.ReadUInt32(m_Header.formatVersion))
        return kArchiveReadError;
    if (m_Header.formatVersion != kArchiveOldFormatVersion)
        return kArchiveReadNotSupported;
    uint32_t tableOffset = 0, dataStart = 0, nodeCount = 0, blockCount = 0;
    if (!fields.ReadCString(m_Header.playerVersion) || !fields.ReadCString(m_Header.engineVersion) ||
        !fields.Skip(24) || !fields.ReadUInt32(tableOffset))
        return kArchiveReadError;
    if (!m_Accessor.Seek((int64_t)(baseOffset + headerPosition + tableOffset), kSeekBegin) ||
        !fields.ReadUInt32(dataStart) || !fields.ReadUInt32(nodeCount))
        return kArchiveReadError;
    if (const int nodes = ReadNodeTable(fields, nodeCount); nodes != kArchiveReadSuccess)
        return nodes;
    if (!fields.ReadUInt32(blockCount))
        return kArchiveReadError;
    m_Blocks.clear();
    if (blockCount > 0)
    {
        // The tables take a leading 8 bytes, 8 per block end and 16 per position row, with one row
        // more than blocks. Three blocks need 8 + 24 + 64 = 96 bytes.
        if (8 + (uint64_t)blockCount * 8 + ((uint64_t)blockCount + 1) * 16 > fields.Remaining())
            return Violation("block count");
        uint64_t previousEnd = 0;
        if (!fields.ReadUInt64(previousEnd))
            return kArchiveReadError;
        m_Blocks.resize(blockCount);
        for (ArchiveBlockRecord& block : m_Blocks)
        {
            uint64_t end = 0;
            if (!fields.ReadUInt64(end))
                return kArchiveReadError;
            // The table stores running ends, and a block's size is the difference between two of
            // them: 0, 100, 150 gives 100 and 50. An end that goes back, or a difference beyond 32
            // bits, cannot be held in the record.
            if (end < previousEnd || end - previousEnd > 0xFFFFFFFFu)
                return Violation("block end");
            block.uncompressedSize = (uint32_t)(end - previousEnd);
            previousEnd = end;
        }
        uint64_t position = 0;
        // Each row closes the block before it, so the extra last row only supplies the end of the
        // last block. The positions 0, 40, 90 give stored sizes of 40 and 50.
        for (uint32_t i = 0; i <= blockCount; ++i)
        {
            uint64_t next = 0;
            uint32_t type = 0, streamed = 0;
            if (!fields.ReadUInt64(next) || !fields.ReadUInt32(type) || !fields.ReadUInt32(streamed))
                return kArchiveReadError;
            if (i > 0)
            {
                if (next < position || next - position > 0xFFFFFFFFu)
                    return Violation("block position");
                m_Blocks[i - 1].compressedSize = (uint32_t)(next - position);
            }
            if (i < blockCount)
                m_Blocks[i].flags = (uint16_t)((type & kArchiveBlockCompressionMask) |
                                               ((streamed & 1) ? kArchiveBlockStreamed : 0));
            position = next;
        }
    }
    *dataOffset = dataStart;
    // The limit is what the file holds after the archive's start. The minimum keeps it from
    // wrapping when the start lies beyond the end.
    return CheckAndKnowDirectory(dataStart, m_Accessor.GetSize() - std::min(baseOffset, m_Accessor.GetSize()));
}

// ---- Raw reads ----

bool ArchiveStorageReader::RawRead(uint64_t storedOffset, uint64_t size, void* out, uint64_t* read)
{
    MutexAutoLock lock(m_FileMutex);
    uint8_t* bytes = static_cast<uint8_t*>(out);
    uint64_t done = 0;
    // "KemraWeb" data: the properties stay where they are, the stream after
    // them is read past the size field.
    if (m_SkipSizeField && storedOffset < kWebPropertiesBytes && size > 0)
    {
        // A read of 10 bytes at stored offset 3 takes bytes 3 and 4 here. The other 8 belong to
        // stored offset 5 and come from 8 bytes further on in the file, at 13.
        uint64_t piece = std::min(size, kWebPropertiesBytes - storedOffset);
        uint64_t got = 0;
        if (!m_Accessor.ReadAt(m_DataOffset + storedOffset, piece, bytes, &got))
            return false;
        done = got;
        // The file ends inside the properties, so nothing behind the size field is tried.
        if (got < piece)
        {
            *read = done;
            return true;
        }
    }
    if (done < size)
    {
        uint64_t at = storedOffset + done;
        uint64_t position = m_DataOffset + at + (m_SkipSizeField && at >= kWebPropertiesBytes ? kWebSizeFieldBytes : 0);
        uint64_t got = 0;
        // Fewer bytes than asked is a success, and the count tells the caller. A download still
        // arriving depends on this.
        if (!m_Accessor.ReadAt(position, size - done, bytes + done, &got))
            return false;
        done += got;
    }
    *read = done;
    return true;
}

int ArchiveStorageReader::RawReadGrowing(uint64_t storedOffset, uint64_t size, dynamic_array<uint8_t>& out)
{
    out.clear();
    while (out.size() < size)
    {
        size_t before = out.size();
        size_t piece = (size_t)std::min<uint64_t>(kGrowingPiece, size - before);
        out.resize_uninitialized(before + piece, true);
        uint64_t read = 0;
        if (!RawRead(storedOffset + before, piece, out.data() + before, &read))
        {
            out.resize_uninitialized(before);
            return -2;
        }
        // Keeps only what was really read. A short read ends the loop with 0, so callers compare
        // the size of `out` with what they asked for.
        out.resize_uninitialized(before + (size_t)read);
        if (read < piece)
            break;
    }
    return 0;
}

// ---- The data stream ----

bool ArchiveStorageReader::ReadData(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (m_UncompressedStarts.empty() || m_Blocks.empty())
        return false;
    // An offset at or past the end is a failure, not an empty read, so a caller has to stop at
    // GetDataStreamSize.
    if (offset >= GetDataStreamSize())
        return false;
    const uint64_t* starts = m_UncompressedStarts.data();
    size_t blockCount = m_Blocks.size();
    // The last block whose start is not above the offset.
    size_t block = (size_t)(std::upper_bound(starts, starts + blockCount, offset) - starts) - 1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    while (delivered < size && block < blockCount)
    {
        // With starts 0, 100 and 150, a read at 120 begins in block 1 at offset 20 and takes at
        // most 30 bytes there. The next block is then read from its start.
        uint64_t inBlock = offset + delivered - starts[block];
        uint64_t count = std::min<uint64_t>(size - delivered, m_Blocks[block].uncompressedSize - inBlock);
        uint32_t got = 0;
        if (!ReadFromBlock((int)block, (uint32_t)inBlock, (uint32_t)count, out + delivered, &got))
            return false;
        // A block that gives less than asked ends the read with success and a smaller count. Going
        // on to the next block would leave a hole in the buffer.
        delivered += got;
        if (got == 0)
            break;
        if (got < count)
            break;
        ++block;
    }
    // The search sees only bytes that were delivered, and each read stops offering once the
    // directory is known.
    if (delivered > 0 && !IsDirectoryKnown())
        OfferToDirectorySearch(offset, out, delivered);
    if (read != nullptr)
        *read = delivered;
    return true;
}

bool ArchiveStorageReader::ReadFromBlock(int block, uint32_t offset, uint32_t count, uint8_t* out,
    uint32_t* delivered)
{
    *delivered = 0;
    const ArchiveBlockRecord& record = m_Blocks[block];
    if (count == 0)
        return true;
    // Stored blocks skip the cache, so they can be read in part as soon as those bytes exist.
    if (record.IsStoredAsIs())
    {
        uint64_t read = 0;
        if (!RawRead(m_StoredStarts[block] + offset, count, out, &read))
            return false;
        *delivered = (uint32_t)read;
        return true;
    }
    ArchiveBlockCacheSlot* slot = LookUpSlot(block, offset);
    // A whole LZ4 block wanted whole and not cached decodes straight into
    // the caller's buffer: nothing would be left in the cache to share.
    if (slot == nullptr && offset == 0 && count == record.uncompressedSize && !record.IsStreamed() &&
        (record.CompressionType() == kCompressionLz4 || record.CompressionType() == kCompressionLz4HC))
        return DecompressLz4Into(block, out, delivered);
    if (slot == nullptr)
    {
        // A positive result means the file ends inside the block: the read succeeds with 0 bytes.
        // A negative one fails it.
        int result = ClaimAndDecompress(block, &slot);
        if (result != 0)
            return result > 0;
    }
    uint32_t done = 0;
    bool ok = true;
    while (done < count)
    {
        uint32_t at = offset + done;
        // For a whole block the window is the entire block, starting at 0. For a streamed one it
        // is the part decoded last.
        uint32_t windowEnd = slot->windowStart + (uint32_t)slot->data.size();
        if (at >= slot->windowStart && at < windowEnd)
        {
            uint32_t piece = std::min(count - done, windowEnd - at);
            memcpy(out + done, slot->data.data() + (at - slot->windowStart), piece);
            done += piece;
            continue;
        }
        if (!record.IsStreamed())
            break;
        // A streamed block is decoded forward only, so windows before the wanted offset are
        // produced and dropped until one covers it. Overwriting the window is allowed because this
        // thread holds the slot's busy flag.
        int result = DecompressNextWindow(*slot, false);
        if (result < 0)
            ok = false;
        if (result != 0)
            break;
    }
    if (!ok)
    {
        // A later read tries again from the block's start.
        MutexAutoLock lock(m_CacheMutex);
        EmptySlot(*slot);
    }
    ReleaseSlot(*slot);
    *delivered = done;
    return ok;
}

ArchiveBlockCacheSlot* ArchiveStorageReader::LookUpSlot(int block, uint32_t offset)
{
    bool streamed = m_Blocks[block].IsStreamed();
    ArchiveBlockCacheSlot* found = nullptr;
    {
        MutexAutoLock lock(m_CacheMutex);
        for (ArchiveBlockCacheSlot* slot : m_Cache)
        {
            if (slot->block != block)
                continue;
            if (streamed)
            {
                int expected = 0;
                // Going from 0 to 1 claims a streamed slot for this thread, and busy stays set
                // until ReleaseSlot. Readers at different places in one block therefore use
                // separate slots.
                if (!slot->busy.compare_exchange_strong(expected, 1))
                    continue;
                // The end of the window counts as a match, since decoding can continue from there.
                // That is what lets sequential reads go on instead of starting the block over.
                if (slot->block == block && offset >= slot->windowStart &&
                    offset <= slot->windowStart + slot->data.size())
                {
                    slot->users.fetch_add(1);
                    slot->stamp = ++m_UseCounter;
                    return slot;
                }
                slot->busy.store(0);
                continue;
            }
            // Counted under the mutex, so ClaimAndDecompress cannot take the slot for another
            // block. The wait follows after the mutex is let go, because the thread filling the
            // slot needs it too.
            slot->users.fetch_add(1);
            slot->stamp = ++m_UseCounter;
            found = slot;
            break;
        }
    }
    if (found == nullptr)
        return nullptr;
    // Another thread may still be decompressing it.
    while (found->busy.load() != 0)
        Thread::Sleep(kBusyPollSeconds);
    MutexAutoLock lock(m_CacheMutex);
    // A failed fill empties the slot, which sets its block to -1. The null answer makes the caller
    // decompress the block itself.
    if (found->block != block)
    {
        found->users.fetch_sub(1);
        return nullptr;
    }
    return found;
}

void ArchiveStorageReader::PrepareSlot(ArchiveBlockCacheSlot& slot, int block)
{
    const ArchiveBlockRecord* record = block >= 0 ? &m_Blocks[block] : nullptr;
    bool streamedCompressed = record != nullptr && record->IsStreamed() && record->CompressionType() != 0;
    // A state is kept only for another compressed streamed block of the same type, and
    // CreateStreamState is then handed the old pointer. When there is no record the first
    // condition decides, so `record` is not dereferenced. Callers hold m_CacheMutex.
    if (slot.streamState != nullptr && (!streamedCompressed || record->CompressionType() != slot.streamType))
    {
        if (IDecompressor* decompressor = m_Decompressors[slot.streamType])
            decompressor->ReleaseStreamState(slot.streamState);
        slot.streamState = nullptr;
    }
    slot.block = block;
    slot.windowStart = 0;
    slot.data.clear();
    slot.input.clear();
    slot.inputPosition = 0;
    slot.consumed = 0;
    slot.stamp = ++m_UseCounter;
}

void ArchiveStorageReader::EmptySlot(ArchiveBlockCacheSlot& slot)
{
    PrepareSlot(slot, -1);
}

void ArchiveStorageReader::ReleaseSlot(ArchiveBlockCacheSlot& slot)
{
    MutexAutoLock lock(m_CacheMutex);
    slot.stamp = ++m_UseCounter;
    slot.users.fetch_sub(1);
    // Whole blocks gave up busy when they were filled. Streamed ones hold it until now, and so
    // does one emptied after a failure, whose block is already -1.
    if (slot.block < 0 || m_Blocks[slot.block].IsStreamed())
        slot.busy.store(0);
}

int ArchiveStorageReader::ClaimAndDecompress(int block, ArchiveBlockCacheSlot** claimed)
{
    const ArchiveBlockRecord& record = m_Blocks[block];
    ArchiveBlockCacheSlot* slot = nullptr;
    {
        MutexAutoLock lock(m_CacheMutex);
        for (ArchiveBlockCacheSlot* candidate : m_Cache)
        {
            if (candidate->users.load() != 0)
                continue;
            int expected = 0;
            if (!candidate->busy.compare_exchange_strong(expected, 1))
                continue;
            // Picks the least recently used slot nobody holds. With stamps 7, 3 and 9 it claims 7,
            // swaps it for 3 and gives 9 back at once; each slot not chosen gets its busy flag
            // cleared again.
            if (slot == nullptr || candidate->stamp < slot->stamp)
            {
                if (slot != nullptr)
                    slot->busy.store(0);
                slot = candidate;
            }
            else
            {
                candidate->busy.store(0);
            }
        }
        // All slots are in use, so the cache grows by one. It shrinks only in FreeCache, and its
        // size follows the number of simultaneous readers.
        if (slot == nullptr)
        {
            slot = KEMRA_NEW(ArchiveBlockCacheSlot, kMemFile)();
            slot->busy.store(1);
            m_Cache.push_back(slot);
        }
        // Done under the mutex with busy set, so a thread that looks for this block from now on
        // finds the slot and waits for it instead of decoding the block again.
        PrepareSlot(*slot, block);
        slot->users.store(1);
    }
    int result;
    if (record.IsStreamed())
    {
        // Fetched before the mutex is taken, since GetDecompressor locks it itself.
        IDecompressor* decompressor = GetDecompressor(record.CompressionType());
        bool ready = false;
        if (decompressor != nullptr)
        {
            MutexAutoLock lock(m_CacheMutex);
            ready = decompressor->CreateStreamState(&slot->streamState, record.uncompressedSize);
            slot->streamType = record.CompressionType();
        }
        result = ready ? DecompressNextWindow(*slot, true) : -1;
        // A stream that ends before its first window holds nothing to read.
        if (result == 1)
            result = slot->data.empty() ? 1 : 0;
    }
    else
    {
        result = DecompressWholeBlock(*slot);
    }
    if (result == 0)
    {
        // The data of a whole block no longer changes, so waiting threads may share it. A streamed
        // slot stays busy, as reading on replaces its window.
        if (!record.IsStreamed())
            slot->busy.store(0);
        *claimed = slot;
        return 0;
    }
    MutexAutoLock lock(m_CacheMutex);
    // Emptied before busy is cleared, so a waiting thread that wakes up sees the changed block
    // number and not unfinished data.
    EmptySlot(*slot);
    slot->users.fetch_sub(1);
    slot->busy.store(0);
    // A short read (the file ends inside the block) is no failure.
    return result == 1 ? 1 : -1;
}

bool ArchiveStorageReader::DecompressLz4Into(int block, uint8_t* out, uint32_t* delivered)
{
    const ArchiveBlockRecord& record = m_Blocks[block];
    IDecompressor* decompressor = GetDecompressor(record.CompressionType());
    dynamic_array<uint8_t> input(kMemTempAlloc);
    if (decompressor == nullptr || RawReadGrowing(m_StoredStarts[block], record.compressedSize, input) != 0)
        return false;
    // The file ends inside the block: nothing yet, and no failure.
    if (input.size() < record.compressedSize)
        return true;
    uint32_t sourceSize = record.compressedSize;
    uint32_t produced = record.uncompressedSize;
    // Anything but exactly the stated size is a failure. The caller's buffer may have been written
    // to by then, but `delivered` stays 0.
    if (!decompressor->Decompress(input.data(), &sourceSize, out, &produced) || produced != record.uncompressedSize)
        return false;
    *delivered = produced;
    return true;
}

int ArchiveStorageReader::DecompressWholeBlock(ArchiveBlockCacheSlot& slot)
{
    const ArchiveBlockRecord& record = m_Blocks[slot.block];
    IDecompressor* decompressor = GetDecompressor(record.CompressionType());
    if (decompressor == nullptr)
        return -1;
    if (RawReadGrowing(m_StoredStarts[slot.block], record.compressedSize, slot.input) != 0)
        return -1;
    // Not all stored bytes are there yet. ClaimAndDecompress passes the 1 on and empties the slot,
    // so a later read loads the block again from its start.
    if (slot.input.size() < record.compressedSize)
        return 1;
    bool ok;
    if (record.CompressionType() == kCompressionLzma)
    {
        ok = DecodeLzmaGrowing(*decompressor, slot.input.data(), slot.input.size(), record.uncompressedSize, slot.data);
    }
    else
    {
        slot.data.resize_uninitialized(record.uncompressedSize);
        uint32_t sourceSize = (uint32_t)slot.input.size();
        uint32_t produced = record.uncompressedSize;
        ok = decompressor->Decompress(slot.input.data(), &sourceSize, slot.data.data(), &produced);
        slot.data.resize_uninitialized(ok ? produced : 0);
    }
    // The compressed bytes are not needed once the whole block is decoded.
    slot.input.clear();
    return ok && slot.data.size() == record.uncompressedSize ? 0 : -1;
}

int ArchiveStorageReader::DecompressNextWindow(ArchiveBlockCacheSlot& slot, bool first)
{
    const ArchiveBlockRecord& record = m_Blocks[slot.block];
    IDecompressor* decompressor = m_Decompressors[record.CompressionType()];
    if (decompressor == nullptr || slot.streamState == nullptr)
        return -1;
    // The next window begins where the last one ended, even if that one was cut short because
    // input ran out.
    uint32_t start = first ? 0 : slot.windowStart + (uint32_t)slot.data.size();
    if (start >= record.uncompressedSize)
        return 1;
    // The last window is only as large as what is left of the block.
    uint32_t windowSize = std::min(record.uncompressedSize - start, kStreamWindowSize);
    slot.windowStart = start;
    slot.data.resize_uninitialized(windowSize);
    uint32_t produced = 0;
    while (produced < windowSize)
    {
        // Refills only when the decoder has used up the previous piece. `consumed` counts bytes
        // taken from the file, `inputPosition` those the decoder took from the current piece.
        if (slot.inputPosition == slot.input.size() && slot.consumed < record.compressedSize)
        {
            uint32_t piece = std::min(record.compressedSize - slot.consumed, kStreamWindowSize);
            slot.input.resize_uninitialized(piece);
            uint64_t read = 0;
            if (!RawRead(m_StoredStarts[slot.block] + slot.consumed, piece, slot.input.data(), &read))
            {
                slot.data.resize_uninitialized(produced);
                return -2;
            }
            slot.input.resize_uninitialized((size_t)read);
            slot.inputPosition = 0;
            // Advances by what was really read, so the rest of a short piece is asked for again
            // later.
            slot.consumed += (uint32_t)read;
        }
        uint32_t available = (uint32_t)slot.input.size() - slot.inputPosition;
        // The decoder needs its five property bytes at once: a stream still
        // arriving may not hold them yet.
        if (first && produced == 0 && slot.consumed < kWebPropertiesBytes && slot.consumed < record.compressedSize)
        {
            // The empty window with result 1 makes ClaimAndDecompress empty the slot, so the next
            // attempt begins with the first property byte again.
            slot.data.resize_uninitialized(0);
            return 1;
        }
        // Input still to come from the file, none there yet: stop for now. With
        // all input read the decoder may still hold output, so it is asked.
        if (available == 0 && slot.consumed < record.compressedSize)
            break;
        // The decoder is told to finish only when all stored bytes were read and this window
        // reaches the end of the block. Before that, more input or more output is still to come.
        bool final = slot.consumed == record.compressedSize && start + windowSize == record.uncompressedSize;
        uint32_t sourceSize = available;
        uint32_t outSize = windowSize - produced;
        if (!decompressor->DecompressStream(slot.streamState, slot.input.data() + slot.inputPosition, &sourceSize,
                slot.data.data() + produced, &outSize, final))
        {
            slot.data.resize_uninitialized(produced);
            return -1;
        }
        slot.inputPosition += sourceSize;
        produced += outSize;
        // Neither side moved, so another round with the same input would not end.
        if (sourceSize == 0 && outSize == 0)
            break;
    }
    // A short window is kept at its real size. The stream state and unused input stay in the slot,
    // and the next call continues from there.
    slot.data.resize_uninitialized(produced);
    return produced > 0 ? 0 : 1;
}

// ---- The directory of the older streamed layouts ----

void ArchiveStorageReader::OfferToDirectorySearch(uint64_t offset, const uint8_t* bytes, uint64_t count)
{
    MutexAutoLock lock(m_DirectoryMutex);
    // Checked again under the mutex, since another thread may have finished the search after
    // ReadData looked.
    if (IsDirectoryKnown() || m_DirectoryInvalid)
        return;
    int result = -1;
    if (offset == 0 && !m_CollectingDirectory)
    {
        // Often the first read already holds the directory, and it is then parsed from the
        // caller's buffer without a copy.
        ArchiveMemoryFieldReader fields(bytes, (size_t)count);
        result = ParseOlderDirectory(fields);
        // Too short to parse in place: this range starts the collection.
        if (result == -1)
        {
            m_DirectoryBytes.assign(bytes, bytes + count);
            m_CollectingDirectory = true;
        }
    }
    else if (m_CollectingDirectory && offset == m_DirectoryBytes.size())
    {
        // Only a range that continues exactly where the collection ends is added: after 4096
        // collected bytes, a read at 4096 is taken. Any other offset leaves the collection as it
        // is. Parsing starts over from the first byte each time.
        size_t before = m_DirectoryBytes.size();
        m_DirectoryBytes.resize_uninitialized(before + (size_t)count, true);
        memcpy(m_DirectoryBytes.data() + before, bytes, (size_t)count);
        ArchiveMemoryFieldReader fields(m_DirectoryBytes.data(), m_DirectoryBytes.size());
        result = ParseOlderDirectory(fields);
    }
    // An invalid directory ends the search for good, so later reads do not collect for nothing.
    if (result == 1)
        m_DirectoryInvalid = true;
    // After success or an invalid directory the collected bytes are freed. With -1 they stay for
    // the next matching read.
    if (result != -1)
    {
        m_DirectoryBytes.clear();
        m_CollectingDirectory = false;
    }
    // Set only after ParseOlderDirectory put the checked nodes in place, because other threads use
    // them as soon as they see the flag.
    if (result == 0)
        m_DirectoryKnown.store(true, std::memory_order_release);
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"

class FileAccessor;

// The engine's archive container: a header, a block-and-directory area and
// the data area, every integer big-endian, every string NUL-terminated.

// The writing engine's versions: the family ("1.x.x") and the full text,
// which is the serialized-file engine version.
constexpr const char kArchivePlayerVersion[] = "1.x.x";
constexpr const char kArchiveEngineVersion[] = "1.0.0f1";

constexpr const char kArchiveSignatureFS[] = "KemraFS";
constexpr const char kArchiveSignatureWeb[] = "KemraWeb";
constexpr const char kArchiveSignatureRaw[] = "KemraRaw";
constexpr const char kArchiveSignatureArchive[] = "KemraArchive";

constexpr uint32_t kArchiveFormatVersion = 6;
constexpr uint32_t kArchiveOldFormatVersion = 5;

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveHasDirectory = 0x40,
    kArchiveAreaAtEnd = 0x80,
    kArchiveWebSignature = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F,
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4,
};

// Reader results.
enum ArchiveReadResult
{
    kArchiveReadSuccess = 0,
    kArchiveReadNotSupported = -1,
    kArchiveReadError = 1,
};

struct ArchiveHeaderRecord
{
    EngineString signature;
    uint32_t formatVersion = kArchiveFormatVersion;
    EngineString playerVersion = kArchivePlayerVersion;
    EngineString engineVersion = kArchiveEngineVersion;
    uint64_t totalSize = 0;
    uint32_t infoCompressedSize = 0;
    uint32_t infoUncompressedSize = 0;
    uint32_t flags = 0;
};

struct ArchiveBlockRecord
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    int CompressionType() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
    // A whole block whose sizes agree holds its bytes as they are.
    bool IsStoredAsIs() const
    {
        return CompressionType() == 0 || (!IsStreamed() && compressedSize == uncompressedSize);
    }
};

struct ArchiveNodeRecord
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    EngineString path;
};

typedef std::vector<ArchiveBlockRecord, stl_allocator<ArchiveBlockRecord, kMemFile>> ArchiveBlockArray;
typedef std::vector<ArchiveNodeRecord, stl_allocator<ArchiveNodeRecord, kMemFile>> ArchiveNodeArray;

// Big-endian fields from anywhere: a file or bytes in memory. Remaining is
// what is known to be left, so that counts can be checked against it before
// anything is reserved for them.
class ArchiveFieldReader
{
public:
    virtual ~ArchiveFieldReader() {}
    virtual bool ReadBytes(void* out, size_t count) = 0;
    virtual uint64_t Remaining() = 0;

    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadUInt64(uint64_t& value);
    // Up to the NUL (not stored); false when the data ends first.
    bool ReadCString(EngineString& text);
    bool Skip(size_t count);
};

class ArchiveMemoryFieldReader : public ArchiveFieldReader
{
public:
    ArchiveMemoryFieldReader(const void* data, size_t size)
        : m_Data(static_cast<const uint8_t*>(data)), m_Size(size), m_Position(0) {}
    bool ReadBytes(void* out, size_t count) override;
    uint64_t Remaining() override { return m_Size - m_Position; }
    size_t Position() const { return m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
};

// Reads at the accessor's position; the remaining bytes are the file's size
// beyond it.
class ArchiveFileFieldReader : public ArchiveFieldReader
{
public:
    explicit ArchiveFileFieldReader(FileAccessor& file) : m_File(file) {}
    bool ReadBytes(void* out, size_t count) override;
    uint64_t Remaining() override;

private:
    FileAccessor& m_File;
};

bool ArchiveReadBigEndianUInt32(FileAccessor& file, uint32_t& value);
bool ArchiveReadBigEndianUInt64(FileAccessor& file, uint64_t& value);
bool ArchiveReadCString(FileAccessor& file, EngineString& text);

// Appends big-endian fields to a byte string being written.
void ArchiveWriteBigEndianUInt16(EngineString& out, uint16_t value);
void ArchiveWriteBigEndianUInt32(EngineString& out, uint32_t value);
void ArchiveWriteBigEndianUInt64(EngineString& out, uint64_t value);
void ArchiveWriteCString(EngineString& out, const EngineString& text);

// True when the string at the file's position is one of the four signatures.
bool ReadArchiveSignature(FileAccessor& file);
// Reads and classifies the signature into the header; -1 for an unknown one.
int ArchiveReadSignature(FileAccessor& file, ArchiveHeaderRecord& header);

// Size rules shared by reader, writer and converter.
uint64_t ArchiveHeaderSize(const ArchiveHeaderRecord& header);
inline uint64_t ArchiveBlockTableSize(uint64_t blockCount) { return 20 + 10 * blockCount; }
uint64_t ArchiveDirectorySize(const ArchiveNodeArray& nodes);
// Where the block-and-directory area and the data begin, from the archive's start.
uint64_t ArchiveAreaPosition(const ArchiveHeaderRecord& header);
uint64_t ArchiveDataOffset(const ArchiveHeaderRecord& header);

// Reads the current layout's header fields after the signature.
int ArchiveReadHeaderFields(FileAccessor& file, ArchiveHeaderRecord& header);
// The header as written, padded to ArchiveHeaderSize.
EngineString ArchiveWriteHeader(const ArchiveHeaderRecord& header);
// The block-and-directory area as written (stored).
EngineString ArchiveWriteArea(const ArchiveBlockArray& blocks, const ArchiveNodeArray& nodes);

// Older directories mark serialized files by name: an empty extension,
// "assets" or "sharedAssets" (of the last path component).
bool IsSerializedFileName(const char* path);

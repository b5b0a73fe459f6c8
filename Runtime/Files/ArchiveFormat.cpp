/*
 * Reads and writes the archive's fields, signature, header and block-and-directory area. The
 * integer and string readers rest on one virtual byte read, so the same decoding serves files and
 * memory. A header is read in two steps that share the file's position and one record: the
 * signature first, which may set the web bit, then the fields, which keep it. The size functions
 * work out the written lengths from the same records, and positions in the archive depend on them,
 * so a change to a writer needs the same change there.
 */
#include "Runtime/Files/ArchiveFormat.h"

#include <cstring>

#include "Runtime/Files/VirtualFileSystem.h"

// ---- Field readers ----

bool ArchiveFieldReader::ReadUInt16(uint16_t& value)
{
    // The high byte comes first: 0x12, 0x34 give 0x1234 on any host. On failure the value stays
    // untouched.
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    value = (uint16_t)((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ArchiveFieldReader::ReadUInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    // Each of the upper bytes is widened to unsigned first, because a byte of 0x80 or more shifted
    // by 24 would overflow an int.
    value = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
    return true;
}

bool ArchiveFieldReader::ReadUInt64(uint64_t& value)
{
    uint32_t high, low;
    if (!ReadUInt32(high) || !ReadUInt32(low))
        return false;
    value = ((uint64_t)high << 32) | low;
    return true;
}

bool ArchiveFieldReader::ReadCString(EngineString& text)
{
    // When the data ends before the NUL, the text keeps the characters read so far, so check the
    // result before using it.
    text.clear();
    char c;
    while (ReadBytes(&c, 1))
    {
        if (c == '\0')
            return true;
        text.push_back(c);
    }
    return false;
}

bool ArchiveFieldReader::Skip(size_t count)
{
    // Skipping reads into scratch, as the interface has no seek: 150 bytes go as 64, 64 and 22.
    uint8_t scratch[64];
    while (count > 0)
    {
        size_t piece = count < sizeof(scratch) ? count : sizeof(scratch);
        if (!ReadBytes(scratch, piece))
            return false;
        count -= piece;
    }
    return true;
}

bool ArchiveMemoryFieldReader::ReadBytes(void* out, size_t count)
{
    // Comparing with what is left, not adding to the position, keeps a huge count from wrapping. A
    // refused read moves nothing.
    if (count > m_Size - m_Position)
        return false;
    memcpy(out, m_Data + m_Position, count);
    m_Position += count;
    return true;
}

bool ArchiveFileFieldReader::ReadBytes(void* out, size_t count)
{
    uint64_t read = 0;
    // A short read counts as a failure, so no field is built from half its bytes.
    return m_File.Read(count, out, &read) && read == count;
}

uint64_t ArchiveFileFieldReader::Remaining()
{
    uint64_t size = m_File.GetSize();
    uint64_t position = m_File.GetPosition();
    // A position past the end gives 0 instead of wrapping to a huge count.
    return size > position ? size - position : 0;
}

bool ArchiveReadBigEndianUInt32(FileAccessor& file, uint32_t& value)
{
    // The reader holds no state beyond the accessor, so successive calls continue where the last
    // one stopped.
    ArchiveFileFieldReader reader(file);
    return reader.ReadUInt32(value);
}

bool ArchiveReadBigEndianUInt64(FileAccessor& file, uint64_t& value)
{
    ArchiveFileFieldReader reader(file);
    return reader.ReadUInt64(value);
}

bool ArchiveReadCString(FileAccessor& file, EngineString& text)
{
    ArchiveFileFieldReader reader(file);
    return reader.ReadCString(text);
}

// ---- Field writers ----

void ArchiveWriteBigEndianUInt16(EngineString& out, uint16_t value)
{
    out.push_back((char)(value >> 8));
    out.push_back((char)value);
}

void ArchiveWriteBigEndianUInt32(EngineString& out, uint32_t value)
{
    // The shift is signed so that the loop can end at -8, after 24, 16, 8 and 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((char)(value >> shift));
}

void ArchiveWriteBigEndianUInt64(EngineString& out, uint64_t value)
{
    ArchiveWriteBigEndianUInt32(out, (uint32_t)(value >> 32));
    ArchiveWriteBigEndianUInt32(out, (uint32_t)value);
}

void ArchiveWriteCString(EngineString& out, const EngineString& text)
{
    // Stops at the first NUL, as the size functions do, so the written length agrees with theirs.
    out.append(text.c_str(), strlen(text.c_str()));
    out.push_back('\0');
}

// ---- Signatures and headers ----

bool ReadArchiveSignature(FileAccessor& file)
{
    EngineString text;
    char c;
    uint64_t read = 0;
    // Leaves the position behind the signature, so a caller that wants to read it again has to
    // seek back.
    while (file.Read(1, &c, &read) && read == 1 && c != '\0')
        text.push_back(c);
    return text == kArchiveSignatureFS || text == kArchiveSignatureWeb || text == kArchiveSignatureRaw ||
           text == kArchiveSignatureArchive;
}

int ArchiveReadSignature(FileAccessor& file, ArchiveHeaderRecord& header)
{
    if (!ArchiveReadCString(file, header.signature))
        return kArchiveReadError;
    if (header.signature == kArchiveSignatureFS)
        return kArchiveReadSuccess;
    if (header.signature == kArchiveSignatureRaw || header.signature == kArchiveSignatureArchive)
    {
        // Clears the compression type and the directory bit (0x3F and 0x40) and sets the directory
        // bit again: 0x43 becomes 0x40.
        header.flags = (header.flags & ~0x7Fu) | kArchiveHasDirectory;
        return kArchiveReadSuccess;
    }
    if (header.signature == kArchiveSignatureWeb)
    {
        // The version is only peeked at; seeking back lets ArchiveReadHeaderFields read it again
        // as its first field.
        uint64_t afterSignature = file.GetPosition();
        uint32_t version = 0;
        if (!ArchiveReadBigEndianUInt32(file, version) || !file.Seek((int64_t)afterSignature, kSeekBegin))
            return kArchiveReadError;
        if (version == kArchiveFormatVersion)
        {
            // From here the archive counts as the current layout, and the flag alone remembers
            // that the file says "KemraWeb".
            header.signature = kArchiveSignatureFS;
            header.flags |= kArchiveWebSignature;
        }
        else
        {
            header.flags &= ~0x7Fu;
        }
        return kArchiveReadSuccess;
    }
    return kArchiveReadNotSupported;
}

uint64_t ArchiveHeaderSize(const ArchiveHeaderRecord& header)
{
    uint64_t versions = strlen(header.playerVersion.c_str()) + strlen(header.engineVersion.c_str());
    // With the web signature the header keeps one zero byte more than its fields.
    if (header.flags & kArchiveWebSignature)
        return versions + 36;
    // 27 is 4 for the version, 8 for the total size, 12 for the two area sizes and the flags, and
    // 3 NULs. "KemraFS" with "1.x.x" and "1.0.0f1" takes 7 + 12 + 27 = 46 bytes; the web form
    // takes 12 + 36 = 48.
    return strlen(header.signature.c_str()) + versions + 27;
}

uint64_t ArchiveDirectorySize(const ArchiveNodeArray& nodes)
{
    // 4 bytes of count, then per node 8 + 8 + 4 and the path's NUL. One node "a/b" makes 4 + 21 +
    // 3 = 28.
    uint64_t size = 4;
    for (const ArchiveNodeRecord& node : nodes)
        size += 21 + strlen(node.path.c_str());
    return size;
}

uint64_t ArchiveAreaPosition(const ArchiveHeaderRecord& header)
{
    // An area at the end is found from the back: 100 bytes in an archive of 1000 start at 900.
    if (header.flags & kArchiveAreaAtEnd)
        return header.totalSize - header.infoCompressedSize;
    return ArchiveHeaderSize(header);
}

uint64_t ArchiveDataOffset(const ArchiveHeaderRecord& header)
{
    // With a header of 46 bytes and an area of 100, data starts at 46 when the area is at the end
    // and at 146 otherwise.
    if (header.flags & kArchiveAreaAtEnd)
        return ArchiveHeaderSize(header);
    return ArchiveHeaderSize(header) + header.infoCompressedSize;
}

int ArchiveReadHeaderFields(FileAccessor& file, ArchiveHeaderRecord& header)
{
    ArchiveFileFieldReader reader(file);
    // Kept apart from header.flags, which still holds the web bit from the signature: 0x43 in the
    // file then becomes 0x143.
    uint32_t flags = 0;
    if (!reader.ReadUInt32(header.formatVersion))
        return kArchiveReadError;
    // Checked before the other fields, since a newer version may lay them out differently.
    if (header.formatVersion > kArchiveFormatVersion)
        return kArchiveReadNotSupported;
    if (!reader.ReadCString(header.playerVersion) || !reader.ReadCString(header.engineVersion) ||
        !reader.ReadUInt64(header.totalSize) || !reader.ReadUInt32(header.infoCompressedSize) ||
        !reader.ReadUInt32(header.infoUncompressedSize) || !reader.ReadUInt32(flags))
        return kArchiveReadError;
    // The web-signature bit came from the signature, and the file says it too.
    header.flags = flags | (header.flags & kArchiveWebSignature);
    // Equal sizes pass, as a stored area has them.
    if (header.infoUncompressedSize < header.infoCompressedSize)
        return kArchiveReadNotSupported;
    return kArchiveReadSuccess;
}

EngineString ArchiveWriteHeader(const ArchiveHeaderRecord& header)
{
    EngineString out;
    bool web = (header.flags & kArchiveWebSignature) != 0;
    ArchiveWriteCString(out, web ? EngineString(kArchiveSignatureWeb) : header.signature);
    ArchiveWriteBigEndianUInt32(out, header.formatVersion);
    ArchiveWriteCString(out, header.playerVersion);
    ArchiveWriteCString(out, header.engineVersion);
    ArchiveWriteBigEndianUInt64(out, header.totalSize);
    ArchiveWriteBigEndianUInt32(out, header.infoCompressedSize);
    ArchiveWriteBigEndianUInt32(out, header.infoUncompressedSize);
    ArchiveWriteBigEndianUInt32(out, header.flags);
    // Adds the web form's extra zero byte, 47 to 48 with the default versions. Otherwise the
    // fields already fill the size exactly.
    out.resize(ArchiveHeaderSize(header), '\0');
    return out;
}

EngineString ArchiveWriteArea(const ArchiveBlockArray& blocks, const ArchiveNodeArray& nodes)
{
    // These 16 bytes and the 4 of the count are the 20 in ArchiveBlockTableSize; each block adds 4
    // + 4 + 2, so two blocks take 40.
    EngineString out(16, '\0');
    ArchiveWriteBigEndianUInt32(out, (uint32_t)blocks.size());
    for (const ArchiveBlockRecord& block : blocks)
    {
        ArchiveWriteBigEndianUInt32(out, block.uncompressedSize);
        ArchiveWriteBigEndianUInt32(out, block.compressedSize);
        ArchiveWriteBigEndianUInt16(out, block.flags);
    }
    ArchiveWriteBigEndianUInt32(out, (uint32_t)nodes.size());
    for (const ArchiveNodeRecord& node : nodes)
    {
        ArchiveWriteBigEndianUInt64(out, node.offset);
        ArchiveWriteBigEndianUInt64(out, node.size);
        ArchiveWriteBigEndianUInt32(out, node.flags);
        ArchiveWriteCString(out, node.path);
    }
    return out;
}

bool IsSerializedFileName(const char* path)
{
    // The directories go first, so that a dot in one is not taken for an extension: "v1.2/level0"
    // has none and counts as serialized. Only the last dot matters, so "a.assets.bin" does not.
    const char* name = strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    const char* dot = strrchr(name, '.');
    if (dot == nullptr)
        return true;
    const char* extension = dot + 1;
    return extension[0] == '\0' || strcmp(extension, "assets") == 0 || strcmp(extension, "sharedAssets") == 0;
}

/*
 * Builds archive bytes in memory out of small parts: byte writers append fields to a string, the
 * compressors wrap liblzma and LZ4, and the Make functions join headers, tables and data. Sizes
 * and offsets are summed before the fields that hold them are written, so a layout change has to
 * touch both the sum and the writes. The older streamed layouts share one path, from file list to
 * directory stream to header, while the current layout goes through the engine's own area and
 * header writers. The last function runs them over fixed inputs to give the named set.
 */
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

#include <lz4.h>
#include <lzma.h>

#include "Runtime/Files/ArchiveFormat.h"

namespace
{
// Highest byte first, whatever the host's byte order: 0x01020304 is appended as 01 02 03 04.
void PutUInt32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((char)(value >> shift));
}

void PutUInt64(std::string& out, uint64_t value)
{
    PutUInt32(out, (uint32_t)(value >> 32));
    PutUInt32(out, (uint32_t)value);
}

void PutCString(std::string& out, const std::string& text)
{
    out += text;
    out.push_back('\0');
}

// Drains an encoder the caller has already set up, then frees it. The input is handed over at
// once, and the buffer has room for data that does not shrink: 1000 bytes of input get 1000 + 500
// + 1024 = 2524.
std::string RunEncoder(lzma_stream& stream, const std::string& data)
{
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    // LZMA_OK means there is more to do, so the loop goes on until the end of the stream or an
    // error code.
    while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK)
    {
    }
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

EngineString ToEngine(const std::string& text)
{
    return EngineString(text.data(), text.size());
}
}

std::string LzmaRawCompress(const std::string& data, uint32_t statedDictionary, uint32_t preset)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, preset);
    options.dict_size = 1 << 20;
    // No end mark: the archive's block size tells where the stream ends.
    options.ext_flags = 0;
    // liblzma finds the end of a filter chain by the LZMA_VLI_UNKNOWN entry. The extended LZMA1
    // filter is used because it is the one that reads ext_flags.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
        return std::string();
    // This patches the property bytes alone; the encoder takes its dictionary from the options, so
    // the stream is still made with 1 MiB. The size is little-endian from byte 1: 0x00200000
    // becomes 00 00 20 00.
    if (statedDictionary != 0)
    {
        for (int i = 0; i < 4; ++i)
            properties[1 + i] = (uint8_t)(statedDictionary >> (8 * i));
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return std::string();
    return std::string(reinterpret_cast<const char*>(properties), 5) + RunEncoder(stream, data);
}

// The encoder writes the properties and size field itself, so nothing is put in front of its
// output as in LzmaRawCompress.
std::string LzmaAloneCompress(const std::string& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 20;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return std::string();
    return RunEncoder(stream, data);
}

// Gives a bare LZ4 block that does not record its uncompressed length; MakeCurrentArchive keeps
// that in the block record. The buffer has LZ4's worst-case size, and a failed compression gives
// an empty string.
std::string Lz4Compress(const std::string& data)
{
    std::string out(LZ4_compressBound((int)data.size()), '\0');
    int size = LZ4_compress_default(data.data(), out.data(), (int)data.size(), (int)out.size());
    out.resize(size > 0 ? size : 0);
    return out;
}

std::string FixtureBytes(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"kemra ", "archive ", "block ", "node ", "stream ", "level0 ", "data "};
    std::string out;
    out.reserve(size + 16);
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run and a
    // shorter request is a prefix of a longer one.
    uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        // About one step in sixteen has its top four bits clear and adds a single raw byte; the
        // other steps add a word, whose repeats give the compressors matches.
        if ((state >> 28) == 0)
            out.push_back((char)(state >> 8));
        else
            out += kWords[(state >> 16) % 7];
    }
    // The longest word is 8 bytes, so the loop can overshoot by up to 7, which are cut here.
    out.resize(size);
    return out;
}

// Compresses each block on its own, describes the blocks and nodes in an area, compresses that too
// if asked, and builds the header last because it holds the final sizes.
std::string MakeCurrentArchive(const FixtureArchive& archive)
{
    ArchiveBlockArray blocks;
    std::string data;
    for (const FixtureBlock& block : archive.blocks)
    {
        std::string stored = block.type == 1 ? LzmaRawCompress(block.data)
                             : block.type == 2 ? Lz4Compress(block.data)
                                               : block.data;
        // A claimed size changes the record alone; the stored bytes still come from the real data,
        // so the two can disagree on purpose.
        const uint32_t uncompressed = block.claimedSize != 0 ? block.claimedSize : (uint32_t)block.data.size();
        blocks.push_back(ArchiveBlockRecord{uncompressed, (uint32_t)stored.size(),
            (uint16_t)(block.type | (block.streamed ? kArchiveBlockStreamed : 0))});
        data += stored;
    }
    ArchiveNodeArray nodes;
    for (const FixtureNode& node : archive.nodes)
        nodes.push_back(ArchiveNodeRecord{node.offset, node.size, node.flags, ToEngine(node.path)});
    // Without a directory the writer gets an empty node array and its last 4 bytes are dropped.
    // The cut comes before the area is copied and compressed, so infoUncompressedSize counts the
    // shortened area.
    EngineString area = ArchiveWriteArea(blocks, archive.hasDirectory ? nodes : ArchiveNodeArray());
    if (!archive.hasDirectory)
        area.resize(area.size() - 4);
    std::string areaBytes(area.data(), area.size());
    std::string storedArea = archive.areaType == 1 ? LzmaRawCompress(areaBytes)
                             : archive.areaType == 2 ? Lz4Compress(areaBytes)
                                                     : areaBytes;
    ArchiveHeaderRecord header;
    header.signature = kArchiveSignatureFS;
    header.formatVersion = archive.formatVersion;
    header.flags = (uint32_t)archive.areaType | (archive.hasDirectory ? kArchiveHasDirectory : 0u) |
                   (archive.areaAtEnd ? kArchiveAreaAtEnd : 0u) | (archive.webSignature ? kArchiveWebSignature : 0u);
    header.infoCompressedSize = (uint32_t)storedArea.size();
    header.infoUncompressedSize = (uint32_t)areaBytes.size();
    // The total is the same whether the area comes before or after the data; the kArchiveAreaAtEnd
    // flag records which order was used.
    header.totalSize = ArchiveHeaderSize(header) + storedArea.size() + data.size();
    EngineString headerBytes = ArchiveWriteHeader(header);
    std::string out(headerBytes.data(), headerBytes.size());
    if (archive.areaAtEnd)
        return out + data + storedArea;
    return out + storedArea + data;
}

// Each file takes its name, a terminator and 8 bytes for offset and size, after a 4-byte count.
// Offsets are from the start of the stream, so the directory size must be known first. For the
// names level0, sharedassets0.assets and readme.txt it is 4 + 15 + 29 + 19 = 67, and with 3000 and
// 5000 bytes in the first two files the offsets are 67, 3067 and 8067.
std::string MakeOlderDirectory(const std::vector<FixtureFile>& files)
{
    size_t directorySize = 4;
    for (const FixtureFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    std::string out;
    PutUInt32(out, (uint32_t)files.size());
    uint64_t offset = directorySize;
    for (const FixtureFile& file : files)
    {
        PutCString(out, file.name);
        PutUInt32(out, (uint32_t)offset);
        PutUInt32(out, (uint32_t)file.data.size());
        offset += file.data.size();
    }
    for (const FixtureFile& file : files)
        out += file.data;
    return out;
}

namespace
{
std::string MakeStreamedArchive(const char* signature, uint32_t version, const std::string& stream,
    const std::string& stored)
{
    std::string fields;
    PutCString(fields, signature);
    PutUInt32(fields, version);
    PutCString(fields, kArchivePlayerVersion);
    PutCString(fields, kArchiveEngineVersion);
    if (version >= 4)
        fields += std::string(20, '\0');
    PutUInt32(fields, 0);
    // The header size counts its own field and the ones after it: 4 for itself, 4 + 4 for the two
    // ones, 8 for the stored and unpacked sizes, and 4 for each field that versions 2 and 3 add.
    // The conditions here must match those around the writes below, or the stream would not start
    // where the header says.
    size_t headerSize = fields.size() + 4 + 4 + 4 + 8 + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
    PutUInt32(fields, (uint32_t)headerSize);
    PutUInt32(fields, 1);
    PutUInt32(fields, 1);
    PutUInt32(fields, (uint32_t)stored.size());
    PutUInt32(fields, (uint32_t)stream.size());
    // Header plus stored stream, which is the length of the whole archive.
    if (version >= 2)
        PutUInt32(fields, (uint32_t)(headerSize + stored.size()));
    if (version >= 3)
        PutUInt32(fields, 0);
    return fields + stored;
}
}

std::string MakeWebArchive(uint32_t version, const std::vector<FixtureFile>& files)
{
    std::string stream = MakeOlderDirectory(files);
    return MakeStreamedArchive(kArchiveSignatureWeb, version, stream, LzmaAloneCompress(stream));
}

std::string MakeRawArchive(const std::vector<FixtureFile>& files)
{
    std::string stream = MakeOlderDirectory(files);
    return MakeStreamedArchive(kArchiveSignatureRaw, 3, stream, stream);
}

std::string MakeOldArchive(const std::vector<FixtureFile>& files, uint32_t blockCount)
{
    std::string data;
    std::vector<FixtureNode> nodes;
    for (const FixtureFile& file : files)
    {
        nodes.push_back(FixtureNode{file.name, data.size(), file.data.size(), 4});
        data += file.data;
    }
    std::string out;
    PutCString(out, kArchiveSignatureArchive);
    // The position just past this 8-byte field, counted from the start of the archive.
    uint64_t headerPosition = out.size() + 8;
    PutUInt64(out, headerPosition);
    PutUInt32(out, kArchiveOldFormatVersion);
    PutCString(out, kArchivePlayerVersion);
    PutCString(out, kArchiveEngineVersion);
    out += std::string(24, '\0');
    // Relative to headerPosition, and counting this field's own 4 bytes, so it points at the data
    // offset written next.
    uint32_t tableOffset = (uint32_t)(out.size() + 4 - headerPosition);
    PutUInt32(out, tableOffset);
    std::string tables;
    std::string nodeTable;
    PutUInt32(nodeTable, (uint32_t)nodes.size());
    for (const FixtureNode& node : nodes)
    {
        PutUInt64(nodeTable, node.offset);
        PutUInt64(nodeTable, node.size);
        PutUInt32(nodeTable, node.flags);
        PutCString(nodeTable, node.path);
    }
    std::string blockTable;
    PutUInt32(blockTable, blockCount);
    if (blockCount > 0)
    {
        PutUInt64(blockTable, 0);
        // With the zero above this makes blockCount + 1 boundaries. For 8005 bytes in 3 blocks
        // they are 0, 2668, 5336 and 8005; multiplying before dividing spreads the rounding. The
        // second list repeats the same cuts, each followed by two zero fields.
        for (uint32_t i = 1; i <= blockCount; ++i)
            PutUInt64(blockTable, i == blockCount ? data.size() : data.size() * i / blockCount);
        for (uint32_t i = 0; i <= blockCount; ++i)
        {
            PutUInt64(blockTable, i == blockCount ? data.size() : data.size() * i / blockCount);
            PutUInt32(blockTable, 0);
            PutUInt32(blockTable, 0);
        }
    }
    // Unlike tableOffset this counts from the start of the archive, past this field and both
    // tables.
    uint32_t dataOffset = (uint32_t)(out.size() + 4 + nodeTable.size() + blockTable.size());
    PutUInt32(out, dataOffset);
    out += nodeTable + blockTable;
    return out + (blockCount > 0 ? data : std::string());
}

std::vector<std::pair<std::string, std::string>> AllArchiveFixtures()
{
    std::string a = FixtureBytes(3000, 1), b = FixtureBytes(200000, 2), c = FixtureBytes(5000, 3);
    std::vector<FixtureFile> files = {{"level0", a}, {"sharedassets0.assets", c}, {"readme.txt", "hello"}};
    std::vector<std::pair<std::string, std::string>> out;
    // Makes one block for each node, so nodes and blocks share their boundaries. Node offsets
    // count uncompressed bytes: big.bin starts at 3000 however small the first block is stored.
    auto current = [&](int type, bool streamed, int areaType, bool atEnd, bool web) {
        FixtureArchive archive;
        archive.blocks = {{a, type, streamed}, {b, type, streamed}};
        archive.nodes = {{"level0", 0, a.size(), 4}, {"big.bin", a.size(), b.size(), 0}};
        archive.areaType = areaType;
        archive.areaAtEnd = atEnd;
        archive.webSignature = web;
        return MakeCurrentArchive(archive);
    };
    out.emplace_back("stored.kemra3d", current(0, false, 0, true, false));
    out.emplace_back("lz4.kemra3d", current(2, false, 0, true, false));
    out.emplace_back("lzma.kemra3d", current(1, false, 0, true, false));
    out.emplace_back("lzma-streamed.kemra3d", current(1, true, 0, true, false));
    out.emplace_back("lz4-area.kemra3d", current(2, false, 2, false, false));
    out.emplace_back("lzma-area.kemra3d", current(0, false, 1, false, false));
    out.emplace_back("area-after-header.kemra3d", current(2, false, 0, false, false));
    out.emplace_back("web-signature.kemra3d", current(2, false, 0, true, true));
    out.emplace_back("web3.kemra3d", MakeWebArchive(3, files));
    out.emplace_back("web6.kemra3d", current(0, false, 0, true, true));
    out.emplace_back("raw.kemra3d", MakeRawArchive(files));
    out.emplace_back("old0.kemra3d", MakeOldArchive(files, 0));
    out.emplace_back("old3.kemra3d", MakeOldArchive(files, 3));
    return out;
}

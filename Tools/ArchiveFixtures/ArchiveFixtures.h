#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Archives in every layout the engine reads, made in memory for tests,
// benchmarks and fuzz seeds. The build side may encode LZMA; the engine
// only decodes it.

// Five property bytes and the raw LZMA1 stream (no size field, no end mark).
// A non-zero `statedDictionary` is written into the properties in place of
// the encoder's dictionary size.
std::string LzmaRawCompress(const std::string& data, uint32_t statedDictionary = 0, uint32_t preset = 6);
// The ".lzma" form: properties, the 8-byte size field, the stream.
std::string LzmaAloneCompress(const std::string& data);
std::string Lz4Compress(const std::string& data);

struct FixtureBlock
{
    std::string data;
    // 0 stored, 1 LZMA, 2 LZ4.
    int type;
    bool streamed;
    // The uncompressed size the directory states, when not 0 (a damaged or
    // lying archive); else the data's.
    uint32_t claimedSize = 0;
};

struct FixtureNode
{
    std::string path;
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
};

struct FixtureArchive
{
    std::vector<FixtureBlock> blocks;
    std::vector<FixtureNode> nodes;
    uint32_t formatVersion = 6;
    bool areaAtEnd = true;
    bool webSignature = false;
    bool hasDirectory = true;
    // Compression of the block-and-directory area.
    int areaType = 0;
};

// An archive in the current layout, with the block and area compression the fixture names.
std::string MakeCurrentArchive(const FixtureArchive& archive);

struct FixtureFile
{
    std::string name;
    std::string data;
};

// The older streamed layouts: the directory at the start of the data stream,
// the files after it. "KemraWeb" LZMA-compresses the stream with a size field.
std::string MakeOlderDirectory(const std::vector<FixtureFile>& files);
std::string MakeWebArchive(uint32_t version, const std::vector<FixtureFile>& files);
std::string MakeRawArchive(const std::vector<FixtureFile>& files);
// The "KemraArchive" layout, the files' bytes cut into `blockCount` stored
// blocks (0: no blocks at all).
std::string MakeOldArchive(const std::vector<FixtureFile>& files, uint32_t blockCount);

// Deterministic bytes that compress somewhat (text-like runs).
std::string FixtureBytes(size_t size, uint32_t seed);

// Every fixture by name, for the fixture program and the fuzz seeds.
std::vector<std::pair<std::string, std::string>> AllArchiveFixtures();

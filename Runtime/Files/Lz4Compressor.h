#pragma once

#include "Runtime/Files/Compressor.h"

// LZ4's block format. No incremental mode exists, so both stream calls fail.
class Lz4Compressor : public ICompressor
{
public:
    // LZ4's largest input.
    static constexpr uint32_t kMaxInputSize = 2113929216u;

    int GetCompressionType() override { return kCompressionLz4; }
    uint32_t GetCompressBound(uint32_t size) override;
    // The level is ignored.
    bool Compress(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize,
        int level) override;
    bool CreateStreamState(void**, int) override { return false; }
    void ReleaseStreamState(void*) override {}
    bool CompressStream(void*, const void*, uint32_t*, void*, uint32_t*, bool) override { return false; }
};

class Lz4Decompressor : public IDecompressor
{
public:
    int GetCompressionType() override { return kCompressionLz4; }
    // The source size is left as given: LZ4 blocks are whole.
    bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override;
    bool CreateStreamState(void**, uint64_t) override { return false; }
    void ReleaseStreamState(void*) override {}
    bool DecompressStream(void*, const void*, uint32_t*, void*, uint32_t*, bool) override { return false; }

    // The most one LZ4 block of `compressedSize` bytes can decode to.
    static uint64_t MaxOutputSize(uint64_t compressedSize) { return compressedSize * 255 + 16; }
};

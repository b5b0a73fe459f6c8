#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

// Compression types of archive blocks and areas.
enum ArchiveCompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionTypeCount = 5,
};

// Block compression, so that archive code never calls a library directly.
// Thread safety: wrappers hold no state; a stream state belongs to one caller.
class ICompressor
{
public:
    virtual ~ICompressor() {}
    virtual int GetCompressionType() = 0;
    virtual uint32_t GetCompressBound(uint32_t size) = 0;
    // `destinationSize`: capacity in, bytes written out.
    virtual bool Compress(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize,
        int level) = 0;
    virtual bool CreateStreamState(void** state, int level) = 0;
    virtual void ReleaseStreamState(void* state) = 0;
    virtual bool CompressStream(void* state, const void* source, uint32_t* sourceSize, void* destination,
        uint32_t* destinationSize, bool final) = 0;
};

class IDecompressor
{
public:
    static constexpr uint64_t kUnknownSize = ~uint64_t(0);

    virtual ~IDecompressor() {}
    virtual int GetCompressionType() = 0;
    // `sourceSize`: bytes given in, bytes consumed out (where the format
    // tells); `destinationSize`: capacity in, bytes produced out.
    virtual bool Decompress(const void* source, uint32_t* sourceSize, void* destination,
        uint32_t* destinationSize) = 0;
    // Creates a state in `*state` or resets the one there. `outputSize` is the
    // size the stream decodes to, when known: it bounds the decoder's memory.
    virtual bool CreateStreamState(void** state, uint64_t outputSize = kUnknownSize) = 0;
    virtual void ReleaseStreamState(void* state) = 0;
    virtual bool DecompressStream(void* state, const void* source, uint32_t* sourceSize, void* destination,
        uint32_t* destinationSize, bool final) = 0;
};

// Type 2 gives the LZ4 compressor; every other type none.
ICompressor* CreateCompressor(int type, MemoryLabel label);
// Type 1 gives the LZMA decoder, 2 and 3 the LZ4 one; every other type none.
IDecompressor* CreateDecompressor(int type, MemoryLabel label);
// Frees a wrapper made by the factories with the same label.
void DestroyCompressor(ICompressor* compressor, MemoryLabel label);
void DestroyDecompressor(IDecompressor* decompressor, MemoryLabel label);

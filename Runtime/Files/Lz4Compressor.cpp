/*
 * Wraps LZ4's one-shot block calls behind the compressor interface: sizes are checked first,
 * because the library takes them as int, and its result then becomes a success flag and an output
 * size.
 */
#include "Runtime/Files/Lz4Compressor.h"

#include <lz4.h>

namespace
{
constexpr uint32_t kMaxCompressSize = 2147483647u;
constexpr uint32_t kMaxDecompressSize = 2147483646u;
}

uint32_t Lz4Compressor::GetCompressBound(uint32_t size)
{
    // Zero means no bound exists; a size of 255 gives 255 + 1 + 16 = 272.
    if (size > kMaxInputSize)
        return 0;
    return size + size / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, uint32_t sourceSize, void* destination,
    uint32_t* destinationSize, int)
{
    if (sourceSize >= kMaxCompressSize || *destinationSize >= kMaxCompressSize)
    {
        *destinationSize = 0;
        return false;
    }
    int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
        (int)sourceSize, (int)*destinationSize);
    *destinationSize = written > 0 ? (uint32_t)written : 0;
    return written > 0;
}

bool Lz4Decompressor::Decompress(const void* source, uint32_t* sourceSize, void* destination,
    uint32_t* destinationSize)
{
    // Unlike in Compress, a refusal here leaves both sizes as they were.
    if (*sourceSize > kMaxDecompressSize || *destinationSize > kMaxDecompressSize)
        return false;
    int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
        (int)*sourceSize, (int)*destinationSize);
    *destinationSize = produced > 0 ? (uint32_t)produced : 0;
    // A block that decodes to zero bytes counts as a failure too.
    return produced > 0;
}

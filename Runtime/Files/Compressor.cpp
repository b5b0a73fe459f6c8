/*
 * Turns a compression type number into a newly allocated codec, or null for a type without one,
 * and frees such codecs again.
 */
#include "Runtime/Files/Compressor.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/Lz4Compressor.h"
#include "Runtime/Files/LzmaDecompressor.h"

ICompressor* CreateCompressor(int type, MemoryLabel label)
{
    if (type == kCompressionLz4)
        return KEMRA_NEW(Lz4Compressor, label)();
    return nullptr;
}

IDecompressor* CreateDecompressor(int type, MemoryLabel label)
{
    if (type == kCompressionLzma)
        return KEMRA_NEW(LzmaDecompressor, label)();
    // Both types decode alike, while CreateCompressor takes just type 2: type 3 can be read here
    // but not produced.
    if (type == kCompressionLz4 || type == kCompressionLz4HC)
        return KEMRA_NEW(Lz4Decompressor, label)();
    return nullptr;
}

void DestroyCompressor(ICompressor* compressor, MemoryLabel label)
{
    if (compressor != nullptr)
        KEMRA_DELETE(compressor, label);
}

void DestroyDecompressor(IDecompressor* decompressor, MemoryLabel label)
{
    if (decompressor != nullptr)
        KEMRA_DELETE(decompressor, label);
}

// Both decompressors on arbitrary blocks with claimed sizes: byte 0 picks
// the type, bytes 1-3 the claimed output size, the rest is the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Files/Lz4Compressor.h"
#include "Runtime/Files/LzmaDecompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t claimed = ((uint32_t)data[1] << 16) | ((uint32_t)data[2] << 8) | data[3];
    const uint8_t* block = data + 4;
    uint32_t blockSize = (uint32_t)(size - 4);
    std::vector<uint8_t> out(claimed);
    if (data[0] & 1)
    {
        Lz4Decompressor lz4;
        uint32_t sourceSize = blockSize;
        uint32_t produced = claimed;
        lz4.Decompress(block, &sourceSize, out.data(), &produced);
        return 0;
    }
    LzmaDecompressor lzma;
    uint32_t sourceSize = blockSize;
    uint32_t produced = claimed;
    lzma.Decompress(block, &sourceSize, out.data(), &produced);
    // Incrementally, in pieces of 1 to 8 bytes picked by the data itself.
    void* state = nullptr;
    if (!lzma.CreateStreamState(&state, (data[0] & 2) ? IDecompressor::kUnknownSize : claimed))
        return 0;
    uint32_t consumed = 0;
    uint32_t written = 0;
    while (consumed < blockSize && written < claimed)
    {
        uint32_t piece = 1 + block[consumed] % 8;
        uint32_t in = piece < blockSize - consumed ? piece : blockSize - consumed;
        uint32_t capacity = claimed - written;
        if (!lzma.DecompressStream(state, block + consumed, &in, out.data() + written, &capacity,
                consumed + in == blockSize))
            break;
        if (in == 0 && capacity == 0)
            break;
        consumed += in;
        written += capacity;
    }
    lzma.ReleaseStreamState(state);
    return 0;
}

#pragma once

#include "Runtime/Files/Compressor.h"

// LZMA1 as archives store it: five property bytes, then the raw stream with
// no size field and no end mark required. Decoded by liblzma's raw decoder;
// its memory comes from the memory manager (label "File").
class LzmaDecompressor : public IDecompressor
{
public:
    static constexpr uint32_t kPropertiesSize = 5;
    // Five property bytes and a claimed size alone could make the decoder
    // reserve 4 GiB. A stream whose matches reach further back than this
    // fails to decode (a data error) instead of reserving it.
    static constexpr uint32_t kMaxDictionarySize = 32u << 20;

    int GetCompressionType() override { return kCompressionLzma; }
    // Decodes at most the capacity; the source size becomes the bytes used.
    bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override;
    bool CreateStreamState(void** state, uint64_t outputSize = kUnknownSize) override;
    void ReleaseStreamState(void* state) override;
    // Reads the properties from the first call's first five bytes.
    bool DecompressStream(void* state, const void* source, uint32_t* sourceSize, void* destination,
        uint32_t* destinationSize, bool final) override;

    // The dictionary the decoder needs: never more than the output, since
    // LZMA refers back only into what it produced, and never more than
    // kMaxDictionarySize.
    static uint32_t BoundedDictionarySize(uint32_t stated, uint64_t outputSize);
};

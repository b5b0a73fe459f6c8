/*
 * Decodes LZMA1 data either in one call or piece by piece through a heap-held state. Both ways go
 * through StartDecoder, which turns the five property bytes into a liblzma raw decoder, and
 * DecodeSome, which runs one pass and reports the bytes used and made. When streaming,
 * CreateStreamState only records the expected size; the decoder itself starts with the first
 * DecompressStream call.
 */
#include "Runtime/Files/LzmaDecompressor.h"

#include <algorithm>
#include <cstring>
#include <lzma.h>

#include "Runtime/Core/MemoryManager.h"

namespace
{
void* LzmaAllocate(void*, size_t count, size_t size)
{
    return KEMRA_MALLOC_ALIGNED(kMemFile, count * size, 16);
}

void LzmaFree(void*, void* pointer)
{
    if (pointer != nullptr)
        KEMRA_FREE(kMemFile, pointer);
}

const lzma_allocator kLzmaAllocator = {LzmaAllocate, LzmaFree, nullptr};

// `stream` holds a live decoder only while `propertiesRead` is true, so that flag decides whether
// lzma_end is due.
struct LzmaStreamState
{
    lzma_stream stream;
    uint64_t outputSize;
    bool propertiesRead;
};

// Sets up `stream` from the five property bytes; the decoder stops exactly
// at `outputSize` when that is known, with or without an end mark.
bool StartDecoder(lzma_stream& stream, const uint8_t* properties, uint64_t outputSize)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &kLzmaAllocator, properties, LzmaDecompressor::kPropertiesSize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Must be set before lzma_raw_decoder, which reserves its dictionary by this size.
    options->dict_size = LzmaDecompressor::BoundedDictionarySize(options->dict_size, outputSize);
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // liblzma takes UINT64_MAX as an unknown size; the stream then needs an end mark to report its
    // end.
    uint64_t size = outputSize == IDecompressor::kUnknownSize ? UINT64_MAX : outputSize;
    options->ext_size_low = (uint32_t)size;
    options->ext_size_high = (uint32_t)(size >> 32);
    // Callers may pass an uninitialised struct or one already ended, so it is reset before the
    // allocator is set.
    stream = LZMA_STREAM_INIT;
    stream.allocator = &kLzmaAllocator;
    lzma_ret result = lzma_raw_decoder(&stream, filters);
    // lzma_properties_decode allocated the options with the same allocator, and the decoder no
    // longer needs them once it is set up.
    LzmaFree(nullptr, options);
    if (result != LZMA_OK)
    {
        lzma_end(&stream);
        return false;
    }
    return true;
}

// One decoding pass; answers false on a decoder error. `ended` is set at
// the end of the stream.
bool DecodeSome(lzma_stream& stream, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool final,
    size_t* consumed, size_t* produced, bool* ended)
{
    stream.next_in = in;
    stream.avail_in = inSize;
    stream.next_out = out;
    stream.avail_out = outSize;
    lzma_ret result = lzma_code(&stream, final ? LZMA_FINISH : LZMA_RUN);
    *consumed = inSize - stream.avail_in;
    *produced = outSize - stream.avail_out;
    *ended = result == LZMA_STREAM_END;
    // Running dry is no error: the caller decides whether it had enough.
    return result == LZMA_OK || result == LZMA_STREAM_END || result == LZMA_BUF_ERROR;
}
}

uint32_t LzmaDecompressor::BoundedDictionarySize(uint32_t stated, uint64_t outputSize)
{
    // A stated 64 MiB with 1 MiB of output gives 1 MiB, and with an unknown output size 32 MiB; a
    // stated 0 is raised to 4096.
    uint64_t needed = outputSize == kUnknownSize ? kMaxDictionarySize : std::max<uint64_t>(4096, outputSize);
    needed = std::min<uint64_t>(needed, kMaxDictionarySize);
    return (uint32_t)std::max<uint64_t>(4096, std::min<uint64_t>(stated, needed));
}

bool LzmaDecompressor::Decompress(const void* source, uint32_t* sourceSize, void* destination,
    uint32_t* destinationSize)
{
    if (*sourceSize < kPropertiesSize)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    lzma_stream stream;
    // The capacity serves as the stream's size, so the decoder stops once the destination is full.
    if (!StartDecoder(stream, in, *destinationSize))
        return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t inDone = 0;
    size_t outDone = 0;
    size_t inSize = *sourceSize - kPropertiesSize;
    bool ok = true;
    // Input that ends early leaves the loop with fewer bytes, and the call still answers true with
    // the shorter size. A capacity of zero skips the loop, and only the five property bytes count
    // as used.
    while (outDone < *destinationSize)
    {
        size_t consumed, produced;
        bool ended;
        ok = DecodeSome(stream, in + kPropertiesSize + inDone, inSize - inDone, out + outDone,
            *destinationSize - outDone, true, &consumed, &produced, &ended);
        inDone += consumed;
        outDone += produced;
        if (!ok || ended || (consumed == 0 && produced == 0))
            break;
    }
    lzma_end(&stream);
    // A stream cut inside garbage still gave every byte asked for.
    if (!ok && outDone < *destinationSize)
        return false;
    *sourceSize = (uint32_t)(inDone + kPropertiesSize);
    *destinationSize = (uint32_t)outDone;
    return true;
}

// A null `*state` makes a new state; otherwise the same one is reset for another stream, and a
// decoder still running in it is ended first so that its memory is given back.
bool LzmaDecompressor::CreateStreamState(void** state, uint64_t outputSize)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(*state);
    if (stream == nullptr)
    {
        stream = KEMRA_NEW(LzmaStreamState, kMemFile)();
        *state = stream;
    }
    else if (stream->propertiesRead)
    {
        lzma_end(&stream->stream);
    }
    stream->propertiesRead = false;
    stream->outputSize = outputSize;
    return true;
}

void LzmaDecompressor::ReleaseStreamState(void* state)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr)
        return;
    if (stream->propertiesRead)
        lzma_end(&stream->stream);
    KEMRA_DELETE(stream, kMemFile);
}

// On success the two sizes change from bytes available to bytes used and made; on failure they
// stay as passed in.
bool LzmaDecompressor::DecompressStream(void* state, const void* source, uint32_t* sourceSize, void* destination,
    uint32_t* destinationSize, bool final)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    size_t inDone = 0;
    if (!stream->propertiesRead)
    {
        // The first call must bring all five property bytes at once. With fewer, nothing is
        // consumed and the state is unchanged, so the call can be repeated with more input.
        if (*sourceSize < kPropertiesSize || !StartDecoder(stream->stream, in, stream->outputSize))
            return false;
        stream->propertiesRead = true;
        inDone = kPropertiesSize;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t outDone = 0;
    // When the output fills first, `*sourceSize` may come back smaller than given, and the caller
    // must pass the unread rest again.
    while (outDone < *destinationSize)
    {
        size_t consumed, produced;
        bool ended;
        if (!DecodeSome(stream->stream, in + inDone, *sourceSize - inDone, out + outDone, *destinationSize - outDone,
                final, &consumed, &produced, &ended))
            return false;
        inDone += consumed;
        outDone += produced;
        // A match may still be pending in the decoder after the input ran
        // out: only a pass that gives nothing ends the loop.
        if (ended || (consumed == 0 && produced == 0))
            break;
    }
    *sourceSize = (uint32_t)inDone;
    *destinationSize = (uint32_t)outDone;
    return true;
}

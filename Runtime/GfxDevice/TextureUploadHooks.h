#pragma once

#include <cstddef>
#include <cstdint>

// What a back end needs of the engine's pixel formats to upload textures: the
// sizes of levels, the software decoders and the image conversion. They live
// with the graphics assets, which install this seam when their texture class
// initialises. Formats are engine texture-format values.
// Thread safety: installed on the main thread at start-up; read on the GL thread.
struct TextureUploadHooks
{
    // Bytes of one level of the format; 0 for an unknown format.
    uint64_t (*imageSize)(int width, int height, int format);
    // The smallest edge a level of the format is stored with (4 for 4 x 4 blocks, else 1).
    int (*minimalBlockSize)(int format);
    // A compressed format the device's support table marks unsupported.
    bool (*needsDecompression)(int format);
    // The console warning of the format's family, printed before it is decoded.
    void (*warnDecompression)(int format);
    // Decodes one level into RGBA32 pixels (`destinationWidth` x
    // `destinationHeight`); false, with nothing written, when it cannot.
    bool (*decompress)(int format, int width, int height, const uint8_t* source, size_t sourceBytes,
        int destinationWidth, int destinationHeight, uint8_t* destination);
    // Converts `depth` consecutive width x height images between two
    // uncompressed formats; false when there is no conversion.
    bool (*convertImages)(int sourceFormat, int destinationFormat, int width, int height, int depth,
        const uint8_t* source, uint8_t* destination);
};
void SetTextureUploadHooks(const TextureUploadHooks* hooks);
const TextureUploadHooks& GetTextureUploadHooks();

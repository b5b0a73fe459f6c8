// Reads arbitrary bytes as a procedural texture cache file. A file that
// reads must have decompressed to exactly the mip chain its header names,
// so an upload of the result never reads past its pixels.
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/MipMapCount.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Substance/ProceduralTextureCache.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    objectfuzz::Start();
    const std::vector<uint8_t> file(data, data + size);
    SubstanceTextureResult result;
    if (!ProceduralTextureCache::ReadTextureBytes(file, result, false))
        return 0;
    const int mips = result.mipCount == 0 ? CalculateMipMapCount3D(result.width, result.height, 1) : result.mipCount;
    const TextureFormat format = SubstanceKitFormatToTextureFormat(result.kitFormat);
    if (result.byteCount != CalculateMipMapBytes(result.width, result.height, format, mips))
        __builtin_trap();
    // Touch every byte the upload would read.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < result.byteCount; ++i)
        sum = uint8_t(sum + result.pixels[i]);
    FreeWithLabel(result.pixels, kMemSubstance);
    return 0;
}

// Loads arbitrary bytes into a texture as PNG or JPEG bytes are loaded from a
// download: the decoder the first byte picks, the question mark otherwise.
// Whatever loads must describe pixels that fit its storage.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    static RecordingGfxDevice* device = [] {
        RecordingGfxDevice* made = new RecordingGfxDevice();
        SetGfxDevice(made);
        return made;
    }();
    device->textureUploads.clear();
    device->calls.clear();
    GetGraphicsCaps().maxTextureSize = 4096;
    Texture2D texture(kMemBaseObject);
    texture.Reset();
    if (!texture.LoadImageFromMemory(data, size))
        __builtin_trap();
    const size_t expected = size_t(CalculateImageSize(texture.GetWidth(), texture.GetHeight(), texture.GetTextureFormat()));
    if (texture.GetRawImageDataSize() < expected)
        __builtin_trap();
    return 0;
}

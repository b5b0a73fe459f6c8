// Reads arbitrary bytes as a stored render texture (plain, byte-swapped or
// type-tree reader), checks that what was read writes and reads back to
// itself, then runs the after-load step and makes its surfaces on a
// recording device, so creation runs over whatever settings survived.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/RenderTextureFuzzSupport.h"

using namespace rendertexturefuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    static RecordingGfxDevice* device = [] {
        RecordingGfxDevice* made = new RecordingGfxDevice();
        SetGfxDevice(made);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        caps.hasMultiSample = true;
        caps.hasMipmappedRenderTextures = true;
        caps.has3DTextures = true;
        caps.npotRT = 1;
        caps.maxRenderTextureSize = 2048;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        CreateRenderSurfaceRegistry();
        Texture::InitializeClass();
        return made;
    }();
    if (size == 0)
        return 0;
    RenderTexture* texture = Make();
    ReadSelected(*texture, data[0], data + 1, size - 1);
    TrapUnlessWriteReadsBack(*texture, Make());
    texture->AwakeFromLoad(kDidLoadFromDisk);
    if (texture->Create())
    {
        (void)texture->GetRuntimeMemorySize64();
        RenderTexture::SetActive(texture);
        texture->GrabPixels(-int(data[0]), int(data[0]) - 128, 64, 64);
        RenderTexture::SetActive(nullptr);
    }
    texture->MainThreadCleanup();
    delete texture;
    device->calls.clear();
    return 0;
}

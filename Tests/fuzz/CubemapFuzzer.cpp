// Reads arbitrary bytes as a stored cube map, checks that what was read writes
// and reads back to itself, then awakes it on a recording device, so a cube
// without six faces never uploads six faces' bytes.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/VolumeCubeFuzzSupport.h"

using namespace volumecubefuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    static RecordingGfxDevice* device = [] {
        RecordingGfxDevice* made = new RecordingGfxDevice();
        SetGfxDevice(made);
        return made;
    }();
    device->calls.clear();
    device->textureUploads.clear();
    if (size == 0)
        return 0;
    Cubemap* cube = new Cubemap(kMemBaseObject);
    ReadStored(*cube, data, size);
    const SharedTextureData* stored = cube->GetSharedTextureData();
    if (stored != nullptr && stored->GetData() != nullptr && stored->GetImageCount() != Cubemap::kFaceCount)
        __builtin_trap();
    TrapUnlessWriteReadsBack(*cube, new Cubemap(kMemBaseObject));
    cube->AwakeFromLoad(kDidLoadFromDisk);
    ImageData image(2, 2, kTexFormatRGBA32);
    cube->ExtractImage(&image, 0, true, 5);
    delete cube;
    return 0;
}

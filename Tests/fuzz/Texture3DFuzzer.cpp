// Reads arbitrary bytes as a stored volume texture, checks that what was read
// holds exactly the bytes its description needs and writes and reads back to
// itself, then awakes it on a recording device with volume support and
// extracts its first slice, so a damaged description never reads past the
// buffer.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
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
    if (size == 0)
        return 0;
    GetGraphicsCaps().has3DTextures = true;
    Texture3D* volume = new Texture3D(kMemBaseObject);
    ReadStored(*volume, data, size);
    if (volume->GetImageData() == nullptr && volume->GetDataSize() != 0)
        __builtin_trap();
    TrapUnlessWriteReadsBack(*volume, new Texture3D(kMemBaseObject));
    volume->AwakeFromLoad(kDidLoadFromDisk);
    ImageData image(2, 2, kTexFormatRGBA32);
    volume->ExtractImage(&image, 0, false, 0);
    delete volume;
    return 0;
}

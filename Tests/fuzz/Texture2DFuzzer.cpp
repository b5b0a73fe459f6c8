// Reads arbitrary bytes as a stored 2D texture (plain, byte-swapped or
// type-tree reader, the version-1 layout included), checks that what was read
// writes and reads back to itself, then awakes it on a recording device so the
// upload preparation runs over whatever description survived the checks.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/Texture2DFuzzSupport.h"

using namespace texturefuzz;

namespace
{
// The device keeps no uploads: the target only asks that preparing them is sound.
class QuietRecordingDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int, int, int, int, uint32_t, int,
        int) override
    {
        // Touch the first and last byte handed over, so a short set shows.
        if (dataSize > 0)
            m_Sum += data[0] + data[dataSize - 1];
    }
    unsigned m_Sum = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    static QuietRecordingDevice* device = [] {
        QuietRecordingDevice* made = new QuietRecordingDevice();
        SetGfxDevice(made);
        return made;
    }();
    (void)device;
    if (size == 0)
        return 0;
    GetGraphicsCaps().npot = (data[0] >> kNPOTShift) & kNPOTMask;
    GetGraphicsCaps().maxTextureSize = 2048;
    Texture2D* texture = Make();
    if ((data[0] & kTypeTree) != 0)
        ReadWithVersion(*texture, (data[0] & kVersionOne) != 0 ? 1 : 0, data + 1, size - 1);
    else
        ReadSelected(*texture, data[0], data + 1, size - 1);
    TrapUnlessWriteReadsBack(*texture, Make());
    texture->AwakeFromLoad(kDidLoadFromDisk);
    ImageData image(3, 3, kTexFormatRGBA32);
    texture->ExtractImage(&image, 2, true, 0);
    delete texture;
    return 0;
}

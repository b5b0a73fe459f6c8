// Reads arbitrary bytes as stored quality settings against the class's type
// tree with the root version the first byte picks (1-5, so every older form's
// upgrade runs), then checks what the consistency check leaves: at least one
// level, the current index inside the list, and every level's clamped fields
// in their ranges; a write of the result must read back to itself.
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/QualitySettings.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

namespace
{
bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

void Check(QualitySettings& quality)
{
    quality.CheckConsistency();
    if (quality.GetLevelCount() < 1 || !InRange(quality.GetCurrentIndex(), 0, quality.GetLevelCount() - 1))
        __builtin_trap();
    for (const QualitySetting& level : quality.GetLevels())
    {
        const int aa = level.antiAliasing;
        if (aa != 0 && aa != 2 && aa != 4 && aa != 8)
            __builtin_trap();
        if (level.shadowCascades == 3 || !InRange(level.shadowCascades, 1, 4) || level.blendWeights == 3 ||
            !InRange(level.blendWeights, 1, 4))
            __builtin_trap();
        if (!InRange(level.shadows, 0, 2) || !InRange(level.textureQuality, 0, 10) ||
            !InRange(level.vSyncCount, 0, 2) || !InRange(level.maximumLODLevel, 0, 7) || level.pixelLightCount < 0 ||
            !(level.lodBias >= 0.0f))
            __builtin_trap();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    QualitySettings* quality = new QualitySettings(kMemBaseObject);
    ReadWithVersion(*quality, 1 + data[0] % 5, data + 1, size - 1);
    Check(*quality);
    TrapUnlessWriteReadsBack(*quality, new QualitySettings(kMemBaseObject));
    delete quality;
    return 0;
}

// Feeds arbitrary bytes to every GI chunk reader: the first byte picks the
// reader (0 iws, 1 rsc, 2 caw, 3 rgb, 4 rpc, 5 vis, 6 ecm, 7 pos), the rest
// is the chunk. A reader either refuses or returns a record that is
// released again; no size may make it allocate past the input.
#include <cstddef>
#include <cstdint>

#include "Platform/Enlighten/GeoRGBXTexture.h"
#include "Platform/Enlighten/GeoStream.h"
#include "Platform/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIDataFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Geo::MemoryStream stream(data + 1, size - 1);
    switch (data[0] % 8)
    {
        case 0: Enlighten::ReleaseChunk(Enlighten::ReadInputWorkspace(stream)); break;
        case 1: Enlighten::ReleaseChunk(Enlighten::ReadRadiositySystemCore(stream)); break;
        case 2: Enlighten::ReleaseChunk(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream)); break;
        case 3:
            if (Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Load(stream, -1))
                texture->Release();
            break;
        case 4: Enlighten::ReleaseChunk(Enlighten::ReadRadiosityProbeSetCore(stream)); break;
        case 5:
        {
            GIVisibilityBlock block;
            ReadVisibilityChunk(stream, block);
            FreeVisibilityBlock(block);
            break;
        }
        case 6:
        {
            GIChartMap map;
            ReadChartMapChunk(stream, map);
            FreeChartMap(map);
            break;
        }
        default:
        {
            float* positions = nullptr;
            int32_t count = 0;
            ReadProbePositionsChunk(stream, positions, count);
            FreeProbePositions(positions);
            break;
        }
    }
    return 0;
}

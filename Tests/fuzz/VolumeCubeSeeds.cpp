// Writes the seeds of the cube map and volume texture fuzz targets from the
// classes' own writers, for each reader, so no binary seeds are kept in the
// repository:
//   seeds_volumecubeseeds cubemap_read <folder>
//   seeds_volumecubeseeds texture3d_read <folder>
#include <cstring>
#include <string>

#include "Tests/fuzz/VolumeCubeFuzzSupport.h"

using namespace volumecubefuzz;

namespace
{
template<class T>
bool WriteAll(const std::string& folder, T* (*make)(int))
{
    bool ok = true;
    for (int index = 0; index < kSeedCount; ++index)
    {
        T* texture = make(index);
        const std::vector<uint8_t> bytes = Write(*texture);
        const std::string base = folder + "/seed" + std::to_string(index);
        ok = WriteSeed(base, 0, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
        delete texture;
    }
    return ok;
}

bool WriteCubeSeeds(const std::string& folder)
{
    return WriteAll<Cubemap>(folder, &MakeCubeSeed);
}

bool WriteVolumeSeeds(const std::string& folder)
{
    return WriteAll<Texture3D>(folder, &MakeVolumeSeed);
}
}

int main(int argc, char** argv)
{
    const bool cube = argc == 3 && std::strcmp(argv[1], "cubemap_read") == 0;
    return SeedMain(argc, argv, cube ? "cubemap_read" : "texture3d_read", cube ? WriteCubeSeeds : WriteVolumeSeeds);
}

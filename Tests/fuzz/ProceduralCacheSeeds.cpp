// Writes the seeds of the procedural cache fuzz target with the cache's own
// encoder: RGBA results of one level and of a whole chain.
//   seeds_proceduralcacheseeds procedural_cache <folder>
#include <string>
#include <vector>

#include "Runtime/Substance/ProceduralTextureCache.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace
{
bool WriteResultSeed(const std::string& path, int size, int mipCount)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 8, 0x3C);
    SubstanceTextureResult result{pixels.data(), pixels.size(), size, size, mipCount, Substance_PF_RGBA};
    std::vector<uint8_t> file;
    return ProceduralTextureCache::EncodeTextureBytes(result, kTexFormatRGBA32, file) &&
           objectfuzz::WriteSeed(path, std::string(file.begin(), file.end()));
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = WriteResultSeed(folder + "/rgba_8", 8, 1);
    ok = WriteResultSeed(folder + "/rgba_chain", 4, 0) && ok;
    return ok;
}
}

int main(int argc, char** argv)
{
    return objectfuzz::SeedMain(argc, argv, "procedural_cache", WriteSeeds);
}

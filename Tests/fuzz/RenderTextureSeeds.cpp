// Writes the seeds of the render-texture fuzz target from the texture's own
// writer, for each reader, so no binary seeds are kept in the repository:
//   seeds_rendertextureseeds rendertexture_read <folder>
#include <string>

#include "Tests/fuzz/RenderTextureFuzzSupport.h"

using namespace rendertexturefuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (int index = 0; index < kSeedCount; ++index)
    {
        RenderTexture* texture = MakeSeed(index);
        const std::vector<uint8_t> bytes = Write(*texture);
        const std::string base = folder + "/rendertexture" + std::to_string(index);
        ok = WriteSeed(base, uint8_t(0), bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
        delete texture;
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "rendertexture_read", WriteSeeds);
}

// Writes the seeds of the 2D texture fuzz target from the texture's own
// writer, for each reader and non-power-of-two level, so no binary seeds are
// kept in the repository:
//   seeds_texture2dseeds texture2d_read <folder>
#include <string>

#include "Tests/fuzz/Texture2DFuzzSupport.h"

using namespace texturefuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (int index = 0; index < kSeedCount; ++index)
    {
        Texture2D* texture = MakeSeed(index);
        const std::vector<uint8_t> bytes = Write(*texture);
        const std::string base = folder + "/texture" + std::to_string(index);
        for (uint8_t npot = 0; npot <= 2; ++npot)
        {
            const uint8_t level = uint8_t(npot << kNPOTShift);
            ok = WriteSeed(base + "_npot" + std::to_string(npot), level, bytes) && ok;
            ok = WriteSeed(base + "_typetree_npot" + std::to_string(npot), level | kTypeTree, bytes) && ok;
        }
        delete texture;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "texture2d_read", WriteSeeds);
}

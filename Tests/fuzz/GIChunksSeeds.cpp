// Writes the seeds of the GI chunk fuzz target from the GI data maker: each
// chunk of two facing quads after its reader's selector, and a probe set's
// positions:
//   seeds_gichunksseeds gi_chunks <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tools/GIDataMaker/GIDataMaker.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s gi_chunks <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    GISystemDescription description;
    description.quads.push_back(GIQuad{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 1, Hash128()});
    description.quads.push_back(GIQuad{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 1, 1, Hash128()});
    GIMadeSystem made;
    std::string error;
    if (!MakeGISystem(description, made, error))
    {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const struct { const char* tag; uint8_t selector; } kinds[] = {
        {"iws", 0}, {"rsc", 1}, {"caw", 2}, {"rgb", 3}, {"vis", 5}, {"ecm", 6},
    };
    for (const auto& kind : kinds)
        if (!fuzzseeds::WriteSeed(folder + "/" + kind.tag, kind.selector, SystemChunkBytes(made, kind.tag)))
            return 1;
    const std::vector<uint8_t> positions = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 63,
        0, 0, 128, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 63};
    return fuzzseeds::WriteSeed(folder + "/pos", 7, positions) ? 0 : 1;
}

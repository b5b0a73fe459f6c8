// gi-data-maker SCENE.json [TILE]: the real-time GI data of a scene
// description's real-time lit quads (see GISceneData.h); TILE texels per
// quad edge, 4 by default.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tools/GIDataMaker/GISceneData.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: gi-data-maker SCENE.json [TILE]\n");
        return 2;
    }
    const int tile = argc == 3 ? std::atoi(argv[2]) : 4;
    std::string error;
    if (tile <= 0 || !MakeSceneGIData(argv[1], tile, error))
    {
        std::fprintf(stderr, "gi-data-maker: %s\n", tile <= 0 ? "TILE is a whole number from 1 up" : error.c_str());
        return 1;
    }
    return 0;
}

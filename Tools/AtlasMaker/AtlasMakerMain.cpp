// atlas-maker <layout file> <Data folder>: paints the atlas page its layout
// describes and writes the page, its texture settings, its material and the
// atlas prefab under the Data folder, at the paths the layout names. Exit 0
// on success, 1 for a layout that is not one or a file that cannot be
// written, 2 for bad arguments.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include "Tools/AtlasMaker/AtlasMaker.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: atlas-maker <layout file> <Data folder>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "atlas-maker: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<AtlasFile> files;
    std::string error;
    if (!MakeAtlas(layout, files, error))
    {
        std::fprintf(stderr, "atlas-maker: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::filesystem::path root = argv[2];
    for (const AtlasFile& file : files)
    {
        const std::filesystem::path path = root / file.path;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "atlas-maker: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}

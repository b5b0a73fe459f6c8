// bitmap-font-maker <out folder> <name> [--face FAMILY] [--size PIXELS]
//                   [--description FILE.font.json]:
// renders characters 32-126 of the face (default "DejaVu Sans", 16 pixels)
// into <out folder>/<name>.png and writes the glyph table as
// <out folder>/<name>.json. A description (the player-data builder's
// ".font.json") gives the face, size and extra characters instead, so that a
// check can hold a picture to the very page and table the built data holds. Exit 0 on success, 1 when the face cannot be
// rendered or a file cannot be written, 2 for bad arguments.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

namespace
{
bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file name part of letters, digits, '-', '_' and '.', not starting with '.'.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}
}

int main(int argc, char** argv)
{
    if (argc < 3 || !IsPlainName(argv[2]))
    {
        std::fprintf(stderr, "usage: bitmap-font-maker <out folder> <name> [--face FAMILY] [--size PIXELS] "
                             "[--description FILE.font.json]\n");
        return 2;
    }
    BitmapFontRequest request;
    request.face = "DejaVu Sans";
    const std::string folder = argv[1];
    const std::string name = argv[2];
    for (int i = 3; i < argc; i += 2)
    {
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "bitmap-font-maker: %s needs a value\n", argv[i]);
            return 2;
        }
        if (std::strcmp(argv[i], "--face") == 0)
            request.face = argv[i + 1];
        else if (std::strcmp(argv[i], "--size") == 0)
            request.pixelSize = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--description") == 0)
        {
            std::ifstream in(argv[i + 1], std::ios::binary);
            const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string error;
            if (!in || !ReadBitmapFontDescription(json, request, error))
            {
                std::fprintf(stderr, "bitmap-font-maker: %s: %s\n", argv[i + 1], in ? error.c_str() : "cannot be read");
                return 2;
            }
        }
        else
        {
            std::fprintf(stderr, "bitmap-font-maker: unknown switch %s\n", argv[i]);
            return 2;
        }
    }
    request.pageName = name + ".png";
    BitmapFont font;
    std::string error;
    std::string png;
    if (!MakeBitmapFont(request, font, error) || !EncodeBitmapFontPage(font, png, error))
    {
        std::fprintf(stderr, "bitmap-font-maker: %s\n", error.c_str());
        return 1;
    }
    if (!WriteFile(folder + "/" + name + ".png", png) || !WriteFile(folder + "/" + name + ".json", BitmapFontTableJson(font)))
    {
        std::fprintf(stderr, "bitmap-font-maker: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("%s: %zu glyphs on a %d x %d page\n", name.c_str(), font.glyphs.size(), font.texWidth, font.texHeight);
    return 0;
}

// Writes the seeds of the image decode fuzz target with libpng and libjpeg
// (a grey 1-bit PNG, a palette PNG with transparency, a 16-bit one, an
// interlaced one, one with gamma, a JPEG and a JPEG cut short), so no binary
// seeds are kept in the repository:
//   seeds_imagedecodeseeds image_decode <folder>
#include <string>

#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace ImageFileFixtures;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    PNGOptions grey;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 1;
    PNGOptions palette;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{0xff, 0, 0}, {0, 0, 0xff}};
    palette.transparency = {0x80, 0xff};
    PNGOptions deep;
    deep.colourType = PNG_COLOR_TYPE_RGB;
    deep.bitDepth = 16;
    PNGOptions interlaced;
    interlaced.interlaced = true;
    PNGOptions gamma;
    gamma.colourType = PNG_COLOR_TYPE_RGB;
    gamma.gamma = 0.45455;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 9 * 7; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), uint8_t(100 + i)});
    const std::vector<uint8_t> jpeg = FlatJPEG(16, 16, 230, 120, 30);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"grey1.png", MakePNG(8, 1, {0x55}, grey)},
        {"palette.png", MakePNG(2, 1, {0x00, 0x01}, palette)},
        {"deep.png", MakePNG(1, 1, {0x12, 0x34, 0xab, 0xcd, 0xff, 0x00}, deep)},
        {"interlaced.png", MakePNG(9, 7, rgba, interlaced)},
        {"gamma.png", MakePNG(1, 1, {128, 64, 255}, gamma)},
        {"flat.jpg", jpeg},
        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
    };
    bool ok = true;
    for (const auto& seed : seeds)
        ok = fuzzseeds::WriteSeed(folder + "/" + seed.first, seed.second.data(), seed.second.size()) && ok;
    return ok;
}
}

int main(int argc, char** argv)
{
    return objectfuzz::SeedMain(argc, argv, "image_decode", WriteSeeds);
}

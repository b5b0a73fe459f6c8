// Writes the seeds of the GUI texture fuzz target from the GUI texture's own
// writer, for each reader, so no binary seeds are kept in the repository:
//   seeds_guitexturereadseeds guitexture_read <folder>
#include <algorithm>
#include <string>

#include "Tests/fuzz/GUITextureFuzzSupport.h"

using namespace objectfuzz;

namespace
{
// The stored form as a big-endian writer would have left it: the owner and
// texture references (4 + 8 each) and every word after the texture reversed
// in place; the enabled byte and its padding (12 to 15) stay.
std::vector<uint8_t> BigEndian(std::vector<uint8_t> bytes)
{
    const size_t fields[][2] = {{0, 4}, {4, 8}, {16, 4}, {20, 8}};
    for (const auto& field : fields)
        if (field[0] + field[1] <= bytes.size())
            std::reverse(bytes.begin() + long(field[0]), bytes.begin() + long(field[0] + field[1]));
    for (size_t at = 28; at + 4 <= bytes.size(); at += 4)
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + 4));
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    GUITexture* defaults = static_cast<GUITexture*>(guitexturefuzz::Make());
    GUITexture* sliced = static_cast<GUITexture*>(guitexturefuzz::Make());
    sliced->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    sliced->SetPixelInset(Rectf(-64.0f, -32.0f, 128.0f, 64.0f));
    sliced->SetBorders(8, 8, 8, 8);
    bool ok = true;
    for (GUITexture* texture : {defaults, sliced})
    {
        const std::vector<uint8_t> bytes = Write(*texture);
        const std::string base = folder + (texture == defaults ? "/defaults" : "/sliced");
        ok = WriteSeed(base, 0, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
        ok = WriteSeed(base + "_swapped", kSwapped, BigEndian(bytes)) && ok;
        delete texture;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "guitexture_read", WriteSeeds);
}

/*
 * Tests the atlas maker from three sides: its output against the files in the Data folder, its
 * refusals of faulty layouts, and the shape of its arrows. MakeAtlas fills a list of paths and
 * bytes, or an error text, so the tests compare strings. When a change to a layout or to the maker
 * alters the output, the files in Data have to be made again or the byte comparison fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Support/SourceTree.h"
#include "Tools/AtlasMaker/AtlasMaker.h"

namespace
{
std::string ReadData(const std::string& path)
{
    std::ifstream file(FindSourceTreeFolder("Data") / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

TEST(AtlasMakerTests, TheKitLayoutMakesTheCommittedFilesByteForByte)
{
    std::vector<AtlasFile> files;
    std::string error;
    ASSERT_TRUE(MakeAtlas(ReadData("UI/Atlases/Kit.layout.json"), files, error)) << error;
    std::vector<std::string> paths;
    for (const AtlasFile& file : files)
    {
        paths.push_back(file.path);
        const std::string committed = ReadData(file.path);
        // ReadData answers an empty string for a file it cannot open, so this tells a missing file
        // from one that differs, and keeps two empty strings from passing as equal.
        EXPECT_FALSE(committed.empty()) << file.path;
        // Compared with == inside EXPECT_TRUE, so a mismatch prints the path and the command and
        // not the bytes of a picture.
        EXPECT_TRUE(committed == file.bytes) << file.path << " differs: run atlas-maker "
                                             << "Data/UI/Atlases/Kit.layout.json Data";
    }
    EXPECT_EQ((std::vector<std::string>{"UI/Atlases/Kit.png", "UI/Atlases/Kit.png.texture.json", "UI/Atlases/Kit.mat.json",
                  "Prefabs/UI/KitAtlas.json"}),
        paths);
    // The prefab lists the four sprites in the layout's order.
    const std::string& prefab = files[3].bytes;
    size_t at = 0;
    for (const char* name : {"\"white\"", "\"frame\"", "\"frame-thin\"", "\"tile\""})
    {
        // Each search starts at the previous hit, so a name out of order is not found. The quotes
        // belong to the name: "frame" with its closing quote does not match "frame-thin".
        at = prefab.find(name, at);
        EXPECT_NE(std::string::npos, at) << name;
    }
}

// The game's atlas, the kit's sprites with the sprites the game's scripts
// name, is what its layout makes too.
TEST(AtlasMakerTests, TheGameLayoutMakesTheCommittedFilesByteForByte)
{
    std::vector<AtlasFile> files;
    std::string error;
    ASSERT_TRUE(MakeAtlas(ReadData("UI/Atlases/Game.layout.json"), files, error)) << error;
    ASSERT_EQ(4u, files.size());
    for (const AtlasFile& file : files)
        EXPECT_TRUE(ReadData(file.path) == file.bytes) << file.path << " differs: run atlas-maker "
                                                       << "Data/UI/Atlases/Game.layout.json Data";
    EXPECT_EQ("Prefabs/UI/GameAtlas.json", files[3].path);
}

TEST(AtlasMakerTests, ALayoutThatIsNotOneIsRefusedWithItsReason)
{
    // Leaves the sprites array open; a case appends one sprite and closes the array and the
    // object. The last case has its fault in the image path, so it spells out a whole layout.
    const std::string head = R"({"width": 64, "height": 64, "image": "A/a.png", "material": "A/a.mat.json",
        "prefab": "Prefabs/a.json", "shader": "Shaders/s.shader", "sprites": [)";
    // After the text that is not JSON, a sprite starts at 60 and is 8 wide, ending at 68 on a page
    // of 64. Then come an inner rectangle smaller than the outer without a border, a colour value
    // of 300, an unknown arrow direction, an arrow without a border, and an image path that climbs
    // out of its folder.
    const struct
    {
        std::string layout;
        const char* reason;
    } cases[] = {
        {"not json", "a layout is a JSON object"},
        {head + R"({"name": "a", "outer": [60, 0, 8, 8], "inner": [60, 0, 8, 8], "centre": [0, 0, 0, 255]}]})",
            "on the page"},
        {head + R"({"name": "a", "outer": [0, 0, 8, 8], "inner": [2, 2, 4, 4], "centre": [0, 0, 0, 255]}]})",
            "\"border\""},
        {head + R"({"name": "a", "outer": [0, 0, 8, 8], "inner": [0, 0, 8, 8], "centre": [0, 0, 300, 255]}]})",
            "\"centre\""},
        {head + R"({"name": "a", "outer": [0, 0, 8, 8], "inner": [0, 0, 8, 8], "arrow": "north",
            "border": [0, 0, 0, 0], "centre": [0, 0, 0, 255]}]})",
            "\"arrow\""},
        {head + R"({"name": "a", "outer": [0, 0, 8, 8], "inner": [0, 0, 8, 8], "arrow": "up",
            "centre": [0, 0, 0, 255]}]})",
            "\"arrow\""},
        {R"({"width": 64, "height": 64, "image": "../a.png", "material": "a.mat.json", "prefab": "a.json",
            "shader": "s.shader", "sprites": []})",
            "\"image\""},
    };
    for (const auto& c : cases)
    {
        std::vector<AtlasFile> files;
        std::string error;
        EXPECT_FALSE(MakeAtlas(c.layout, files, error)) << c.layout;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// An arrow fills the triangle from the middle of the edge it points at back
// to the whole opposite edge.
TEST(AtlasMakerTests, AnArrowCoversTheTriangleItPointsAlong)
{
    // Here u runs to the right and v downwards. For Right the covered half-height around v = 0.5
    // is (1 - u) / 2: at u = 0.6 it is 0.2, and v = 0.1 lies 0.4 away, so it is outside.
    const struct
    {
        ArrowDirection direction;
        float u, v;
        bool covered;
    } cases[] = {
        {ArrowDirection::Right, 0.05f, 0.05f, true}, {ArrowDirection::Right, 0.95f, 0.5f, true},
        {ArrowDirection::Right, 0.95f, 0.1f, false}, {ArrowDirection::Right, 0.6f, 0.1f, false},
        {ArrowDirection::Left, 0.95f, 0.05f, true}, {ArrowDirection::Left, 0.05f, 0.5f, true},
        {ArrowDirection::Left, 0.05f, 0.9f, false},
        {ArrowDirection::Up, 0.5f, 0.05f, true}, {ArrowDirection::Up, 0.1f, 0.05f, false},
        {ArrowDirection::Up, 0.05f, 0.95f, true},
        {ArrowDirection::Down, 0.5f, 0.95f, true}, {ArrowDirection::Down, 0.1f, 0.95f, false},
        {ArrowDirection::Down, 0.95f, 0.05f, true},
        {ArrowDirection::None, 0.0f, 0.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.covered, ArrowCovers(c.direction, c.u, c.v))
            << static_cast<int>(c.direction) << " at " << c.u << ", " << c.v;
}

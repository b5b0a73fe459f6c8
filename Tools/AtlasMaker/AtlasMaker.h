#pragma once

#include <string>
#include <vector>

// A sprite atlas made from its layout, a JSON description of one page:
//
//   {"width": 256, "height": 256, "image": "UI/Atlases/Kit.png",
//    "material": "UI/Atlases/Kit.mat.json", "prefab": "Prefabs/UI/KitAtlas.json",
//    "shader": "Shaders/UIKit-Unlit-TransparentColored.shader",
//    "sprites": [{"name": "frame", "outer": [0, 0, 32, 32], "inner": [8, 8, 16, 16],
//                 "border": [255, 255, 255, 255], "centre": [40, 40, 40, 255]},
//                {"name": "tile", "outer": [48, 0, 16, 16], "inner": [48, 0, 16, 16],
//                 "checker": [[255, 255, 255, 255], [0, 0, 0, 255]], "square": 8}]}
//
// Rectangles are x, y, width, height in pixels from the page's top left;
// colours 0-255 RGBA. A sprite's pixels inside its inner rectangle take the
// centre colour (or the checker, starting with its first colour at the
// sprite's top left), the rest of its outer rectangle the border colour
// (which a sprite without a border leaves out). A sprite with an "arrow"
// ("left", "right", "up" or "down") fills only the triangle of its inner
// rectangle that points that way (its base the opposite edge, its tip the
// middle of the pointed-at edge) with the centre colour; the rest of the inner
// rectangle takes the border colour too.
// The rest of the page is transparent black. Paths are under Data.
struct AtlasFile
{
    std::string path;
    std::string bytes;
};

enum class ArrowDirection
{
    None,
    Left,
    Right,
    Up,
    Down,
};

// Whether the arrow pointing `direction` covers the point (u, v) of its
// rectangle, u from the left and v from the top, both 0 to 1.
bool ArrowCovers(ArrowDirection direction, float u, float v);

// The page (PNG), its texture settings (point filter, clamped), the material
// over it and the prefab of the atlas with its records; false with a message
// for a layout that is not one.
bool MakeAtlas(const std::string& layoutJson, std::vector<AtlasFile>& files, std::string& error);

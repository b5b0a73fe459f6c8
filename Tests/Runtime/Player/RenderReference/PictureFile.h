#pragma once

// The checker's pictures: PNG and JPEG files read to RGBA (any PNG form
// expanded), PNG written from RGBA, top row first.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct Image
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;   // top row first
};

// False (with the reason printed) when the file is missing or no PNG / JPEG.
bool ReadPNG(const std::string& path, Image& image);
bool ReadJPEG(const std::string& path, Image& image);
bool WritePNG(const std::string& path, const Image& image);

// A screenshot against the colours a checker computed for it.
struct PictureComparison
{
    Image expected;   // the computed picture, top row first
    long compared = 0, mismatched = 0;
};

// colourAt(i, rgb) gives pixel i's colour (rows bottom first, as GL draws
// them; channels 0..1); pixels `skip` names (edges, uncovered ones) go into
// the expected picture but are not compared. The first 8 differences beyond
// `tolerance` (in 8-bit steps) are printed.
PictureComparison ComparePicture(const Image& shot, const std::function<void(size_t, double*)>& colourAt,
    const std::function<bool(size_t)>& skip, int tolerance);

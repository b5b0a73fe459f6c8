#pragma once

// The checker's pictures: PNG and JPEG files read to RGBA (any PNG form
// expanded), PNG written from RGBA, top row first.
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

#pragma once

#include <string>

struct AssetImportSource;

// ".cubemap.json": {"faces": [six image paths, +X, -X, +Y, -Y, +Z, -Z]}, each
// a square power-of-two PNG or JPEG of one size, paths in the content folder;
// a cube map named after the file, RGBA32, not readable.
bool ImportCubemapDescription(const AssetImportSource& source, std::string& error);
// ".texture3d.json": {"slices": [image paths, first slice first]}, each of
// one power-of-two size up to 2048, their count a power of two; a volume
// texture named after the file, RGBA32, one mip level.
bool ImportTexture3DDescription(const AssetImportSource& source, std::string& error);

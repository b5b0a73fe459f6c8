#pragma once

#include <string>

struct AssetImportSource;

// ".png": a 2D texture holding the decoded image (ARGB32, bottom row first,
// no mip levels). Imported textures are not readable: the player uploads
// them and keeps no pixels. Damaged images fail the build. The sampler
// settings come from "<name>.texture.json" beside the image when there is
// one: {"filter": 0, "wrap": 1} (point filter, clamped); each key optional.
bool ImportPNGTexture(const AssetImportSource& source, std::string& error);

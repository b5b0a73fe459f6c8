#pragma once

#include <string>

struct AssetImportSource;

// ".png": a 2D texture holding the decoded image (ARGB32, bottom row first,
// no mip levels). Imported textures are not readable: the player uploads
// them and keeps no pixels. Damaged images fail the build. The sampler
// settings come from "<file>.texture.json" beside the image when there is
// one: {"filter": 0, "wrap": 1} (point filter, clamped), and {"streamed":
// true} keeps the pixels in the scene's resource file; each key optional.
bool ImportPNGTexture(const AssetImportSource& source, std::string& error);

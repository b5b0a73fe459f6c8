#pragma once

#include <string>

struct AssetImportSource;

// ".png" and ".jpg": a 2D texture holding the decoded image (PNG as ARGB32,
// JPEG as RGB24, bottom row first, no mip levels). Imported textures are not
// readable: the player uploads them and keeps no pixels. Damaged images fail
// the build. "<file>.texture.json" beside the image, each key optional:
// {"filter": 0, "wrap": 1} (point filter, clamped), {"streamed": true} keeps
// the pixels in the scene's resource file, {"format": 4} stores another
// uncompressed format, {"mips": true} a mip chain, {"readable": true} keeps
// the pixels for scripts.
bool ImportImageTexture(const AssetImportSource& source, std::string& error);

#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceTypes.h"

// Generated textures of materials with loading behaviour 4 or 5, kept as LZ4
// files in the asset-bundle disk cache: one entry per material (named after
// its hash), one file per output (named after its base identifier).
//
// Thread safety: the generation thread; the caching manager locks its own
// entry table.
namespace ProceduralTextureCache
{
constexpr uint32_t kMagic = 0xF0000D01u;
constexpr size_t kHeaderSize = 20;

// The entry folder's name: each hash byte as "%d", in byte order.
std::string GetFolderName(const Hash128& hash);
// "%u.cache" of the output's base identifier.
std::string GetFileName(const ProceduralOutputDesc& output);

// Checks a cache file's bytes and, unless `checkOnly`, decompresses them
// into `result` (pixels from the system's allocator). A file is valid only
// when it is exactly c + 20 bytes with the magic, and its uncompressed size
// is exactly the mip chain of its format and size.
bool ReadTextureBytes(const std::vector<uint8_t>& file, SubstanceTextureResult& result, bool checkOnly);
// The file's bytes for a result; false, with a logged error, when it cannot
// be compressed.
bool EncodeTextureBytes(const SubstanceTextureResult& result, int textureFormat, std::vector<uint8_t>& file);

// True when every output with a texture was read into `generated`.
bool LoadMaterial(ProceduralMaterialData& data, std::set<uint32_t>& loadedOutputs,
    std::map<int32_t, SubstanceTextureResult>& generated);
void StoreMaterial(ProceduralMaterialData& data, const std::map<int32_t, SubstanceTextureResult>& generated,
    const std::set<uint32_t>& loadedOutputs);
} // namespace ProceduralTextureCache

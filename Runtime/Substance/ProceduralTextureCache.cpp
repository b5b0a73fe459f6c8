/*
 * Saves generated mip chains to disk and reads them back, so that they need not be generated
 * again. LoadMaterial puts what it can read into `generated` and names those outputs in
 * `loadedOutputs`; StoreMaterial takes the same kind of map and set and writes only the rest, so
 * loading comes first. Both find the entry folder from the material's hash and keep its info file,
 * a list of texture paths, in step with the files. EncodeTextureBytes and ReadTextureBytes share
 * one little-endian header layout and must change together.
 */
#include "Runtime/Substance/ProceduralTextureCache.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/MipMapCount.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Lz4Compressor.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Runtime/Substance/ProceduralMaterialSystem.h"

namespace ProceduralTextureCache
{
namespace
{
// Cache files never go to device backups, as the cache's info files do not.
constexpr uint32_t kExcludeFromBackupMask = 10;
constexpr uint32_t kExcludeFromBackupValues = 10;

uint32_t ReadUInt32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteUInt32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

bool IsKnownKitFormat(int kitFormat)
{
    // The value comes from a file byte, and SubstanceKitFormatToTextureFormat would log an error
    // and fall back to RGBA32 for an unknown one, so such values are turned away first.
    return kitFormat == Substance_PF_RGBA || kitFormat == Substance_PF_DXT1 || kitFormat == Substance_PF_PVRTC4 ||
           kitFormat == Substance_PF_ETC1 || kitFormat == Substance_PF_DXT5;
}

// The bytes an upload of this header reads: the whole chain of its format.
uint64_t ExpectedChainBytes(int width, int height, int kitFormat, int mipCount)
{
    if (width == 0 || height == 0 || !IsKnownKitFormat(kitFormat))
        return 0;
    // A count of 0 stands for the full chain: 4x4 RGBA then has levels of 64, 16 and 4 bytes, 84
    // in all.
    const int mips = mipCount == 0 ? CalculateMipMapCount3D(width, height, 1) : mipCount;
    return CalculateMipMapBytes(width, height, SubstanceKitFormatToTextureFormat(kitFormat), mips);
}

std::string EntryFolder(const ProceduralMaterialData& data)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    return std::string(CachingManager::GetEntryPath(cache, GetFolderName(data.m_Hash).c_str(), true).c_str());
}

bool Applies(const ProceduralMaterialData& data)
{
    // Load and store both pass this gate. The entry is found by m_Hash alone, and a material
    // flagged as having changed inputs bypasses it both ways.
    return (data.m_LoadingBehavior == kProceduralCacheOnLoad || data.m_LoadingBehavior == kProceduralCacheOnRequest) &&
           (data.m_Flags & kProceduralInputsChanged) == 0;
}

std::vector<EngineString> ReadList(const std::string& folder)
{
    std::vector<EngineString> files;
    CachingManager::ReadInfoFile(folder.c_str(), nullptr, &files);
    return files;
}

void RemoveFromList(std::vector<EngineString>& files, const std::string& path)
{
    files.erase(std::remove_if(files.begin(), files.end(), [&](const EngineString& f) { return path == f.c_str(); }),
        files.end());
}

bool ReadTexture(const std::string& path, SubstanceTextureResult& result)
{
    const uint64_t length = GetFileLength(path.c_str());
    if (length < kHeaderSize || length > 0x7FFFFFFFu)
        return false;
    std::vector<uint8_t> file(length);
    return ReadBytesFromFile(path.c_str(), file.data(), 0, length) && ReadTextureBytes(file, result, false);
}

bool WriteTexture(const std::string& path, const ProceduralOutputDesc& output, const SubstanceTextureResult& result)
{
    // Only in upload states 3 and 4 is a file already on disk kept; in other states it is written
    // anew.
    if (IsFileCreated(path.c_str()) && (output.uploadState == 3 || output.uploadState == 4))
        return true;
    std::vector<uint8_t> file;
    if (!EncodeTextureBytes(result, output.textureFormat, file))
        return false;
    // A refusal here, like a failed write below, makes StoreMaterial delete the path and unlist
    // it.
    if (!CachingManager::FreeSpace(GetCachingManager().GetCurrentCache(), file.size()))
        return false;
    if (!WriteBytesToFile(file.data(), file.size(), path.c_str()))
    {
        LogString("Error while writing compressed cache data", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    SetFileFlags(path.c_str(), kExcludeFromBackupMask, kExcludeFromBackupValues);
    return true;
}
} // namespace

std::string GetFolderName(const Hash128& hash)
{
    std::string name;
    for (uint8_t byte : hash.bytes)
        name += std::to_string(int(byte));
    return name;
}

std::string GetFileName(const ProceduralOutputDesc& output)
{
    return std::to_string(output.BaseID()) + ".cache";
}

bool ReadTextureBytes(const std::vector<uint8_t>& file, SubstanceTextureResult& result, bool checkOnly)
{
    // The size test comes first because the header offsets below are read without further checks.
    if (file.size() < kHeaderSize || ReadUInt32(file.data()) != kMagic)
        return false;
    const uint32_t compressed = ReadUInt32(&file[12]);
    const uint32_t uncompressed = ReadUInt32(&file[16]);
    // Summed in 64 bits: in 32 bits a compressed size of 0xFFFFFFFF plus 20 would wrap to 19.
    if (uint64_t(file.size()) != uint64_t(compressed) + kHeaderSize)
        return false;
    const int width = file[4] | (file[5] << 8), height = file[6] | (file[7] << 8);
    const int kitFormat = file[8], mipCount = file[10];
    // Ties the buffer size to the description, so an upload cannot read past the pixels. A zero
    // edge or unknown format expects 0 bytes, which no accepted file can match.
    if (compressed == 0 || uncompressed == 0 || uncompressed != ExpectedChainBytes(width, height, kitFormat, mipCount))
        return false;
    // Leaves `result` untouched and allocates nothing; the LZ4 data itself has not been tried at
    // this point.
    if (checkOnly)
        return true;
    uint8_t* pixels = static_cast<uint8_t*>(ProceduralMaterialSystem::OnMalloc(uncompressed, 16));
    if (pixels == nullptr)
        return false;
    uint32_t sourceSize = compressed, destinationSize = uncompressed;
    Lz4Decompressor decompressor;
    // Output shorter than the header claims is refused as well, since the rest of the buffer would
    // be uninitialised.
    if (!decompressor.Decompress(&file[kHeaderSize], &sourceSize, pixels, &destinationSize) ||
        destinationSize != uncompressed)
    {
        FreeWithLabel(pixels, kMemSubstance);
        return false;
    }
    // Written only on success; from here the caller owns the pixels, which are freed under
    // kMemSubstance.
    result.pixels = pixels;
    result.byteCount = uncompressed;
    result.width = width;
    result.height = height;
    result.kitFormat = kitFormat;
    result.mipCount = mipCount;
    return true;
}

bool EncodeTextureBytes(const SubstanceTextureResult& result, int textureFormat, std::vector<uint8_t>& file)
{
    const int mips = result.mipCount == 0 ? CalculateMipMapCount3D(result.width, result.height, 1) : result.mipCount;
    const uint64_t chain = CalculateMipMapBytes(result.width, result.height, TextureFormat(textureFormat), mips);
    // The smaller of the two, so the compressor neither reads past the result's buffer nor stores
    // bytes beyond the chain.
    const uint32_t u = uint32_t(std::min<uint64_t>(chain, result.byteCount));
    Lz4Compressor compressor;
    // LZ4's worst case for incompressible data: 65536 bytes need 65536 + 257 + 16 = 65809.
    const uint32_t bound = u + u / 255 + 16;
    file.assign(kHeaderSize + bound, 0);
    uint32_t c = bound;
    if (u == 0 || !compressor.Compress(result.pixels, u, &file[kHeaderSize], &c, 0) || c == 0)
    {
        LogString("LZ4 compression failure during cache data compression", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // Drops the unused capacity; the reader demands a length of exactly c + 20.
    file.resize(kHeaderSize + c);
    WriteUInt32(&file[0], kMagic);
    // Edges take two bytes, low byte first: 1024 is stored as 0, 4. Bytes 9 and 11 are not set
    // here and stay zero from the assign above.
    file[4] = uint8_t(result.width), file[5] = uint8_t(result.width >> 8);
    file[6] = uint8_t(result.height), file[7] = uint8_t(result.height >> 8);
    file[8] = uint8_t(result.kitFormat);
    file[10] = uint8_t(result.mipCount);
    WriteUInt32(&file[12], c);
    WriteUInt32(&file[16], u);
    return true;
}

bool LoadMaterial(ProceduralMaterialData& data, std::set<uint32_t>& loadedOutputs,
    std::map<int32_t, SubstanceTextureResult>& generated)
{
    if (!Applies(data) || GetCacheRootPath().empty())
        return false;
    const std::string folder = EntryFolder(data);
    if (folder.empty())
        return false;
    std::vector<EngineString> files = ReadList(folder);
    if (files.empty())
        return false;
    bool all = true;
    for (const ProceduralOutputDesc& output : data.m_Outputs)
    {
        if (output.texture == 0)
            continue;
        const std::string path = folder + "/" + GetFileName(output);
        SubstanceTextureResult result;
        if (ReadTexture(path, result))
        {
            generated[output.texture] = result;
            loadedOutputs.insert(output.BaseID());
            continue;
        }
        // One missing or bad file does not end the loop: it is deleted and unlisted, and the
        // outputs that were read stay in `generated` although the function returns false.
        DeleteFileOrDirectory(path.c_str());
        RemoveFromList(files, path);
        all = false;
    }
    if (files.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return false;
    }
    const int32_t now = CurrentUnixTime();
    CachingManager::WriteInfoFile(folder.c_str(), files, now);
    CachingManager::UpdateEntry(GetCachingManager().GetCurrentCache(), folder.c_str(), now);
    return all;
}

void StoreMaterial(ProceduralMaterialData& data, const std::map<int32_t, SubstanceTextureResult>& generated,
    const std::set<uint32_t>& loadedOutputs)
{
    if (!Applies(data) || (data.m_Flags & kProceduralCached) || GetCacheRootPath().empty())
        return;
    const std::string folder = EntryFolder(data);
    if (folder.empty())
        return;
    std::vector<EngineString> files = ReadList(folder);
    for (const auto& [texture, result] : generated)
    {
        auto output = std::find_if(data.m_Outputs.begin(), data.m_Outputs.end(),
            [texture = texture](const ProceduralOutputDesc& o) { return o.texture == texture; });
        // Outputs read from disk by LoadMaterial are already in the entry, so they are not
        // compressed again.
        if (output == data.m_Outputs.end() || loadedOutputs.count(output->BaseID()))
            continue;
        const std::string path = folder + "/" + GetFileName(*output);
        const bool listed = std::any_of(files.begin(), files.end(), [&](const EngineString& f) { return path == f.c_str(); });
        if (!WriteTexture(path, *output, result))
        {
            DeleteFileOrDirectory(path.c_str());
            RemoveFromList(files, path);
        }
        else if (!listed)
            files.push_back(EngineString(path.c_str()));
    }
    // Nothing could be kept, so the folder goes too; kProceduralCached stays unset and a later
    // call may try again.
    if (files.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    // Written after the textures, so the list names files already in place. The flag then makes
    // further calls for this data return early.
    CachingManager::WriteInfoFileNow(folder.c_str(), files);
    data.m_Flags |= kProceduralCached;
}
} // namespace ProceduralTextureCache

/*
 * Serves read-only files from data assets loaded out of the bundle's DataAssets folder. A path
 * loses its prefix in AssetNameOf, is joined to the folder by the checked join in FindAsset, and
 * the asset found there is loaded. Open keeps the asset in a record hung on the entry's
 * m_OpenFile; reads, seeks and size queries work on that record until Close releases both. GetSize
 * and Exists also work on an entry that is not open, by loading the asset for the length of the
 * call.
 */
#include "Runtime/iOS/AssetCatalogFileSystemHandler.h"

#include <algorithm>

#include "Classes/Kemra/KemraPaths.h"
#include "Platform/Foundation/DataAsset.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/CheckedPathName.h"

namespace
{
// The open entry's record.
struct AssetCatalogOpenFile
{
    // The record holds one reference to the asset, released in Close; `bytes` belongs to the asset
    // and must not be used after that.
    DataAsset* asset;
    const uint8_t* bytes;
    uint64_t length;
    uint64_t position;
};

AssetCatalogOpenFile* OpenFileOf(VfsEntry& entry)
{
    return static_cast<AssetCatalogOpenFile*>(entry.m_OpenFile);
}

// `base` moved by `delta`, when the result lies in 0..length. A target
// before the start would otherwise wrap and let the next read copy from
// before the asset.
// `backward` turns the direction round (origin 3 counts back from the end).
bool MoveWithin(uint64_t& base, int64_t delta, bool backward, uint64_t length)
{
    // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating
    // it as signed would overflow.
    const uint64_t magnitude = delta < 0 ? 0 - (uint64_t)delta : (uint64_t)delta;
    // From the end a positive delta moves down: length 100 and offset 10 give 90, while offset -10
    // would go past the end and fails.
    const bool down = (delta < 0) != backward;
    if (down ? magnitude > base : magnitude > length - std::min(base, length))
        return false;
    const uint64_t moved = down ? base - magnitude : base + magnitude;
    // Still needed after the test above, since `base` may start past the end: position 150 in a
    // 100-byte asset moved by -10 gives 140, which is refused.
    if (moved > length)
        return false;
    base = moved;
    return true;
}

uint64_t CopyFrom(AssetCatalogOpenFile& file, uint64_t offset, uint64_t size, void* buffer)
{
    // Clamps to what is left: offset 90 and size 20 of 100 bytes copy 10. Comparing with length -
    // offset avoids the overflow that offset + size could have.
    const uint64_t count = offset < file.length ? std::min(size, file.length - offset) : 0;
    if (count > 0)
        std::copy(file.bytes + offset, file.bytes + offset + count, static_cast<uint8_t*>(buffer));
    return count;
}
}

EngineString GetAssetCatalogFolder()
{
    const char* bundle = KemraGetBundlePath();
    return AppendPathName(bundle != nullptr ? bundle : "", "DataAssets");
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix)
    : m_Prefix(prefix != nullptr ? prefix : "")
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

// Returns a pointer into `path`, so the name is valid only as long as the path is. A path that is
// just the prefix gives an empty name.
const char* AssetCatalogFileSystemHandler::AssetNameOf(const char* path) const
{
    const char* prefix = m_Prefix.c_str();
    while (*path != '\0' && *prefix != '\0' && *path == *prefix)
    {
        ++path;
        ++prefix;
    }
    while (*path == '/')
        ++path;
    return path;
}

// The caller owns the reference returned and must Release it, or keep it in an open record as Open
// does.
DataAsset* AssetCatalogFileSystemHandler::FindAsset(const char* path) const
{
    EngineString file;
    // Scripts and data name assets: a refused name is logged and not found.
    if (!AppendCheckedPathName(GetAssetCatalogFolder(), AssetNameOf(path), file))
        return nullptr;
    return DataAsset::LoadFromFile(file.c_str());
}

bool AssetCatalogFileSystemHandler::Open(VfsEntry& entry, FilePermission mode, int)
{
    // Compared for equality, so a mode that combines reading with anything else is refused as
    // well.
    if (mode != kReadPermission)
        return false;
    DataAsset* asset = FindAsset(entry.Path());
    if (asset == nullptr)
        return false;
    AssetCatalogOpenFile* file = KEMRA_NEW(AssetCatalogOpenFile, kMemFile)();
    *file = {asset, asset->GetBytes(), asset->GetLength(), 0};
    entry.SetHandlers(this, this);
    entry.m_OpenFile = file;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer,
    uint64_t* read)
{
    AssetCatalogOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    const uint64_t count = CopyFrom(*file, offset, size, buffer);
    if (read != nullptr)
        *read = count;
    // A read at an explicit offset also moves the position, and a following Read continues behind
    // it. An offset past the end still succeeds with a count of 0 and leaves the position past the
    // end, so callers must look at the count to notice the end.
    file->position = offset + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    AssetCatalogOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    // ReadAt advances the position by the bytes actually copied, so nothing is added here.
    return ReadAt(entry, file->position, size, buffer, read);
}

bool AssetCatalogFileSystemHandler::Close(VfsEntry& entry)
{
    AssetCatalogOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    // The asset goes first because its pointer lives in the record. Clearing m_OpenFile makes a
    // second Close return false.
    file->asset->Release();
    KEMRA_DELETE(file, kMemFile);
    entry.m_OpenFile = nullptr;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(VfsEntry& entry, int64_t offset, int origin)
{
    AssetCatalogOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    // Works on a copy, so a refused move leaves the position as it was: at 40, a move of -50 from
    // the current position fails and 40 stays. An unknown origin drops the offset and ends at 0.
    uint64_t target = 0;
    if (origin == kSeekBegin)
        target = 0;
    else if (origin == kSeekCurrent)
        target = file->position;
    else if (origin == kSeekEnd)
        target = file->length;
    else
        offset = 0;
    if (!MoveWithin(target, offset, origin == kSeekEnd, file->length))
        return false;
    file->position = target;
    return true;
}

uint64_t AssetCatalogFileSystemHandler::GetPosition(VfsEntry& entry)
{
    AssetCatalogOpenFile* file = OpenFileOf(entry);
    return file != nullptr ? file->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::GetSize(VfsEntry& entry)
{
    // An open entry answers from its record; otherwise the asset is loaded just to measure it,
    // which makes this call costly on closed entries. A missing asset reports 0, the same as an
    // empty one, and Exists tells them apart.
    if (AssetCatalogOpenFile* file = OpenFileOf(entry))
        return file->length;
    DataAsset* asset = FindAsset(entry.Path());
    if (asset == nullptr)
        return 0;
    const uint64_t length = asset->GetLength();
    asset->Release();
    return length;
}

bool AssetCatalogFileSystemHandler::IsHandled(const char* path)
{
    return PathBeginsWithPrefix(path, m_Prefix.c_str());
}

// Only joins text: a null path counts as empty, and the name is not checked until FindAsset uses
// it.
EngineString AssetCatalogFileSystemHandler::ToAbsolute(const char* path)
{
    return AppendPathName(m_Prefix, path != nullptr ? path : "");
}

bool AssetCatalogFileSystemHandler::Exists(VfsEntry& entry)
{
    // Existence is tested by loading the asset, so this costs as much as the loading part of Open.
    DataAsset* asset = FindAsset(entry.Path());
    if (asset == nullptr)
        return false;
    asset->Release();
    return true;
}

/*
 * Routes paths under a prefix to the archives of mounted bundles. MountBundle puts this handler
 * into the virtual file system and passes the reader to an inner archive handler, and
 * UnmountBundle takes the reader out again. InitEntry then binds each entry to a redirect target,
 * the archive handler or the front handler, in that order. UnmountWhenEmpty keeps the mounted
 * state in step with what is left to serve.
 */
#include "Runtime/Files/AssetBundleFileSystem.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/ArchiveStorageReader.h"

namespace
{
constexpr size_t kRedirectBuckets = 32;
AssetBundleFileSystem* s_AssetBundleFileSystem = nullptr;

void DestroyAssetBundleFileSystem(void*)
{
    KEMRA_DELETE(s_AssetBundleFileSystem, kMemFile);
    // Cleared so that a later GetAssetBundleFileSystem makes a new instance instead of returning a
    // destroyed one.
    s_AssetBundleFileSystem = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AssetBundleFileSystemCleanup(nullptr, DestroyAssetBundleFileSystem);
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* prefix)
    : m_Redirects(kRedirectBuckets), m_ArchiveHandler(nullptr), m_Prefix(prefix), m_Mounted(false)
{
    // dense_hash_map needs its empty key before the first insertion and its deleted key before an
    // erase; neither can be used as the key of a real redirect.
    m_Redirects.set_empty_key(EngineString());
    m_Redirects.set_deleted_key(EngineString("<>"));
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    // Unmounted before anything is destroyed, so the virtual file system doesn't keep a pointer to
    // a dead handler.
    if (m_Mounted)
        GetVirtualFileSystem().Unmount(this);
    KEMRA_DELETE(m_ArchiveHandler, kMemFile);
}

bool AssetBundleFileSystem::MountBundle(ArchiveStorageReader* reader)
{
    if (!m_Mounted)
    {
        GetVirtualFileSystem().Mount(this);
        m_Mounted = true;
    }
    if (m_ArchiveHandler == nullptr)
        m_ArchiveHandler = KEMRA_NEW(ArchiveFileSystem, kMemFile)(m_Prefix.c_str());
    const bool mounted = m_ArchiveHandler->MountReader(reader);
    // A refused reader may have been the only reason for mounting above, so the mount is undone if
    // nothing else is served.
    if (!mounted)
        UnmountWhenEmpty();
    return mounted;
}

void AssetBundleFileSystem::UnmountBundle(ArchiveStorageReader* reader)
{
    if (m_ArchiveHandler == nullptr)
        return;
    m_ArchiveHandler->UnmountReader(reader);
    UnmountWhenEmpty();
}

void AssetBundleFileSystem::UnmountWhenEmpty()
{
    // Both callers make sure the archive handler exists before coming here, so it is used without
    // a null check.
    if (!m_Mounted || !m_Redirects.empty() || m_ArchiveHandler->HasMounts())
        return;
    GetVirtualFileSystem().Unmount(this);
    m_Mounted = false;
}

// The comparison is exact, including case: "archive:/CAB-1/a" is handled under the prefix
// "archive:/", "Archive:/CAB-1/a" is not.
bool AssetBundleFileSystem::IsHandled(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

EngineString AssetBundleFileSystem::ToAbsolute(const char* path)
{
    // A null path isn't handled, so it falls through and is treated as an empty relative path.
    if (IsAbsolute(path))
        return EngineString(path);
    return AppendPathName(m_Prefix, path != nullptr ? path : "");
}

void AssetBundleFileSystem::InitEntry(VfsEntry& entry)
{
    const char* key = SkipPathPrefix(entry.Path(), m_Prefix.c_str(), m_Prefix.size(), 1);
    RedirectMap::const_iterator found = m_Redirects.find(EngineString(key));
    FileSystemHandler* target;
    if (found != m_Redirects.end())
    {
        // SetPath binds the entry anew, through the handler claiming the target.
        entry.SetPath(found->second.c_str());
        return;
    }
    if (m_ArchiveHandler != nullptr)
        target = m_ArchiveHandler;
    else
        target = GetVirtualFileSystem().GetFrontHandler();
    target->InitEntry(entry);
}

bool AssetBundleFileSystem::ExistsWhenAllowed(VfsEntry& entry, int)
{
    // The error tells the caller that the question isn't supported here, which a bare false would
    // not distinguish from a missing file.
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

AssetBundleFileSystem& GetAssetBundleFileSystem()
{
    if (s_AssetBundleFileSystem == nullptr)
        s_AssetBundleFileSystem = KEMRA_NEW(AssetBundleFileSystem, kMemFile)("archive:/");
    return *s_AssetBundleFileSystem;
}

EngineString ArchiveNameFromFileName(const char* fileName)
{
    const std::string_view name(fileName != nullptr ? fileName : "");
    // The whole string is tested from its start: "CAB-12" gives "CAB-12/", while "data/CAB-12"
    // gives an empty name. "BuildPlayer-Main.sharedAssets" gives "BuildPlayer-Main/".
    if (StringBeginsWith(name, "CustomAssetBundle") || StringBeginsWith(name, "CAB"))
        return EngineString(name) + "/";
    if (StringBeginsWith(name, "BuildPlayer"))
        return DeletePathNameExtension(GetLastPathNameComponent(name)) + "/";
    return EngineString();
}

EngineString MakeArchivePath(const char* fileName)
{
    return EngineString("archive:/") + ArchiveNameFromFileName(fileName);
}

bool HasCurrentArchiveDirectory(const ArchiveStorageReader& reader)
{
    return reader.GetHeader().signature == kArchiveSignatureFS && reader.IsDirectoryKnown();
}

/*
 * Builds and recognises absolute paths from a prefix kept without its trailing slash, and leaves
 * the lookup of nodes to the deriving handler's HasNode.
 */
#include "Runtime/Files/PrefixedFileSystem.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/PathNameUtility.h"

PrefixedFileSystem::PrefixedFileSystem(const char* prefix) : m_Prefix(StripTrailingSlash(prefix))
{
}

EngineString PrefixedFileSystem::ToAbsolute(const char* path)
{
    return AppendPathName(m_Prefix, path != nullptr ? path : "");
}

bool PrefixedFileSystem::IsAbsolute(const char* path)
{
    return PathBeginsWithPrefix(path, m_Prefix.c_str());
}

bool PrefixedFileSystem::GetParentPath(const char* path, EngineString& parent)
{
    // `parent` is filled in even when no node is there and the result is false.
    parent = DeleteLastPathNameComponent(path != nullptr ? path : "");
    return HasNode(parent.c_str());
}

EngineString PrefixedFileSystem::ListedDirectoryKey(EngineString key)
{
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

FileEntryInfo PrefixedFileSystem::ListedEntry(const EngineString& key, bool absolute) const
{
    FileEntryInfo info;
    // With the prefix "mem:", the key "data/a.txt" becomes "mem:/data/a.txt" for an absolute
    // listing and stays as it is otherwise.
    const EngineString path = absolute ? m_Prefix + "/" + key : key;
    const size_t length = std::min(path.size(), VfsEntry::kMaxPathLength);
    memcpy(info.m_Path, path.data(), length);
    info.m_Path[length] = '\0';
    info.m_IsSymLink = false;
    info.m_IsHidden = false;
    return info;
}

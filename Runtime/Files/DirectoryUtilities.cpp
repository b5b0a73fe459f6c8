/*
 * Makes directories level by level, and supplies the temporary, persistent-data and shared-cache
 * locations. Existence checks and the creation of a single level come from the file utilities,
 * which turn the path absolute first; the functions here decide the order of steps and what to
 * answer on failure. No state is kept between calls.
 */
#include "Runtime/Files/DirectoryUtilities.h"

#include "Platform/Foundation/DocumentsDirectory.h"
#include "Runtime/Core/GUID.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"

bool CreateDirectoryRecursive(const char* path)
{
    if (path == nullptr || path[0] == '\0' || IsDirectoryCreated(path))
        return true;
    EngineString parent = DeleteLastPathNameComponent(path);
    // A one-component relative path has no parent to make: it is created in
    // the current directory.
    if (parent.empty() || IsDirectoryCreated(parent.c_str()))
    {
        if (IsFileCreated(path))
            return false;
        return CreateDirectory(path);
    }
    // For a/b/c with only a present, this call makes a/b and the last line then adds c. A failed
    // level ends the work, and levels already made stay in place.
    if (!CreateDirectoryRecursive(parent.c_str()))
        return false;
    return CreateDirectory(path);
}

EngineString CreateUniqueTemporaryDirectory(const char* base, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        EngineString path(base != nullptr ? base : "");
        path.append(GUIDToString(GenerateGUID()));
        VfsEntry entry(VirtualFileSystem::ToAbsolutePath(path.c_str()).c_str());
        // CreateDirectory also answers true for a directory that is already there, so without this
        // test a name in use would be handed out as new.
        if (entry.Exists())
        {
            LogString(FormatString("Temporary cache directory '%s' exists", path.c_str()).c_str(), 0, __FILE__,
                __LINE__, kLogModeWarning);
            continue;
        }
        if (!CreateDirectory(path.c_str()))
        {
            LogString(FormatString("Failed to create temporary cache directory '%s'", path.c_str()).c_str(), 0,
                __FILE__, __LINE__, kLogModeWarning);
            continue;
        }
        return path;
    }
    return EngineString();
}

EngineString GetPersistentDataPath()
{
    EngineString path(GetDocumentsDirectoryPath().c_str());
    if (path.empty())
        return path;
    if (IsDirectoryCreated(path.c_str()) || CreateDirectoryRecursive(path.c_str()))
        return path;
    return EngineString();
}

EngineString GetSharedCacheFolderName()
{
    static const char kSharedFolder[] = "Shared";
    // The folder may or may not exist yet; the name is the same either way.
    IsDirectoryCreated(kSharedFolder);
    return EngineString(kSharedFolder);
}

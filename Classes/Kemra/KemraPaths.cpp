/*
 * Works out the application's bundle, documents, library and caches folders on demand and keeps
 * them as strings in one process-wide record. Each getter locks the record's mutex, fills its
 * string if still empty and answers a pointer into it. The three data folders go through
 * KeepCreated, which also makes them on disk, while the bundle folder is just looked up. The
 * backup attribute call touches none of this state.
 */
#include "Classes/Kemra/KemraPaths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Platform/Foundation/DocumentsDirectory.h"

namespace
{
// Linux keeps attributes of programs in the "user." namespace.
const char kBackupAttribute[] = "user.com.apple.MobileBackup";

struct KeptPaths
{
    std::mutex mutex;
    std::string bundleOverride;
    std::string bundle;
    std::string documents;
    std::string library;
    std::string caches;
};

KeptPaths& Kept()
{
    static KeptPaths s_Paths;
    return s_Paths;
}

// The device guarantees these folders; here they are made on first use.
void CreateFolders(const std::string& path)
{
    // The search starts at 1 so that the leading slash yields no empty level: "/a/b" makes "/a",
    // then "/a/b".
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        std::string level = path.substr(0, slash);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

// Runs with the mutex held by the caller. Folders are made when the path is first computed, so one
// deleted later is not made again until a reset.
const char* KeepCreated(std::string& kept, std::string (*compute)())
{
    if (kept.empty())
    {
        kept = compute();
        if (!kept.empty())
            CreateFolders(kept);
    }
    return kept.empty() ? nullptr : kept.c_str();
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    std::string executable(buffer, static_cast<size_t>(length));
    size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // An executable directly under the root, such as "/player", gives "/" and not an empty string,
    // which would count as no path.
    return slash == 0 ? std::string("/") : executable.substr(0, slash);
}
}

extern "C" const char* KemraGetBundlePath(void)
{
    KeptPaths& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.bundle.empty())
    {
        const char* variable = getenv("KEMRA_BUNDLE_PATH");
        if (variable != nullptr && variable[0] != '\0')
            kept.bundle = variable;
        else if (!kept.bundleOverride.empty())
            kept.bundle = kept.bundleOverride;
        else
            kept.bundle = ExecutableFolder();
    }
    return kept.bundle.empty() ? nullptr : kept.bundle.c_str();
}

extern "C" const char* KemraGetDocumentsDirectory(void)
{
    KeptPaths& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return KeepCreated(kept.documents, GetDocumentsDirectoryPath);
}

extern "C" const char* KemraGetLibraryDirectory(void)
{
    KeptPaths& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return KeepCreated(kept.library, GetLibraryDirectoryPath);
}

extern "C" const char* KemraGetCachesDirectory(void)
{
    KeptPaths& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return KeepCreated(kept.caches, GetCachesDirectoryPath);
}

extern "C" bool KemraSetExcludeFromBackup(const char* path, bool exclude)
{
    if (path == nullptr)
        return false;
    if (exclude)
    {
        const unsigned char value = 1;
        return setxattr(path, kBackupAttribute, &value, 1, 0) == 0;
    }
    return removexattr(path, kBackupAttribute) == 0;
}

extern "C" void KemraSetBundlePath(const char* path)
{
    KeptPaths& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // A bundle path already kept stays in use until KemraResetDirectories clears it.
    kept.bundleOverride = path != nullptr ? path : "";
}

extern "C" void KemraResetDirectories(void)
{
    KeptPaths& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // The override is left in place, so the next bundle lookup can still use it.
    kept.bundle.clear();
    kept.documents.clear();
    kept.library.clear();
    kept.caches.clear();
}

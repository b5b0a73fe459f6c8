/*
 * Works out where the application keeps its documents, library and caches, from environment
 * variables and the application name. The root is computed afresh on each call, so a later change
 * of name or environment shows in the next answer. An empty string means no root was found and
 * passes through the derived paths unchanged.
 */
#include "Platform/Foundation/DocumentsDirectory.h"

#include <cstdlib>
#include <mutex>

namespace
{
std::mutex s_NameMutex;
std::string s_ApplicationName = "Kemra";

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// An XDG base directory, else HOME + `fallback`; empty when no absolute one
// can be had.
std::string XdgHome(const char* variable, const char* fallback)
{
    const char* xdg = getenv(variable);
    if (IsAbsolute(xdg))
        return xdg;
    const char* home = getenv("HOME");
    if (!IsAbsolute(home))
        return std::string();
    return std::string(home) + fallback;
}

const char* AppRoot()
{
    const char* appRoot = getenv("KEMRA_APP_ROOT");
    return appRoot != nullptr && appRoot[0] != '\0' ? appRoot : nullptr;
}

// Keeps an empty root empty, so a failed lookup does not turn into "/Documents"; a root of "/"
// gives "/Documents" without a doubled slash.
std::string Below(const std::string& root, const char* name)
{
    if (root.empty())
        return root;
    return root.back() == '/' ? root + name : root + "/" + name;
}
}

std::string GetApplicationRootPath()
{
    std::string root;
    if (const char* appRoot = AppRoot())
        root = appRoot;
    else
    {
        std::string dataHome = XdgHome("XDG_DATA_HOME", "/.local/share");
        if (dataHome.empty())
            return std::string();
        root = dataHome + "/kemra3d/" + GetApplicationName();
    }
    // "/data/app//" becomes "/data/app"; the size test keeps a root of "/" from being emptied.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string GetDocumentsDirectoryPath()
{
    return Below(GetApplicationRootPath(), "Documents");
}

std::string GetLibraryDirectoryPath()
{
    return Below(GetApplicationRootPath(), "Library");
}

std::string GetCachesDirectoryPath()
{
    if (AppRoot() != nullptr)
        return Below(GetLibraryDirectoryPath(), "Caches");
    std::string cacheHome = XdgHome("XDG_CACHE_HOME", "/.cache");
    if (cacheHome.empty())
        return cacheHome;
    return cacheHome + "/kemra3d/" + GetApplicationName();
}

void SetApplicationName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_NameMutex);
    s_ApplicationName = name;
}

std::string GetApplicationName()
{
    // The copy is made under the lock, so the caller's string is unaffected by a later
    // SetApplicationName.
    std::lock_guard<std::mutex> lock(s_NameMutex);
    return s_ApplicationName;
}

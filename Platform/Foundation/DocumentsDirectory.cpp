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

// The XDG data directory, empty when no absolute one can be had.
std::string DataHome()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    if (IsAbsolute(xdg))
        return xdg;
    const char* home = getenv("HOME");
    if (!IsAbsolute(home))
        return std::string();
    return std::string(home) + "/.local/share";
}
}

std::string GetDocumentsDirectoryPath()
{
    const char* appRoot = getenv("KEMRA_APP_ROOT");
    std::string root;
    if (appRoot != nullptr && appRoot[0] != '\0')
        root = appRoot;
    else
    {
        std::string dataHome = DataHome();
        if (dataHome.empty())
            return std::string();
        root = dataHome + "/kemra3d/" + GetApplicationName();
    }
    if (root.back() != '/')
        root += '/';
    return root + "Documents";
}

void SetApplicationName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_NameMutex);
    s_ApplicationName = name;
}

std::string GetApplicationName()
{
    std::lock_guard<std::mutex> lock(s_NameMutex);
    return s_ApplicationName;
}

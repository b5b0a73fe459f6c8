/*
 * Accepts a time zone name after checking its characters, its path components and the first bytes
 * of the file it names.
 */
#include "Platform/Foundation/NSTimeZone.h"

#include <cstdio>
#include <cstring>

namespace
{
std::string s_Folder = "/usr/share/zoneinfo";

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
        c == '+' || c == '-';
}

bool HasOnlyPlainComponents(const std::string& name)
{
    size_t start = 0;
    // The bound includes size() so that a trailing slash is seen: "UTC/" leaves start at 4, equal
    // to the size, and the empty component is refused.
    while (start <= name.size())
    {
        const size_t end = name.find('/', start);
        const std::string component = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsTZifFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char magic[4] = {};
    // A file shorter than four bytes fails here, as does a folder such as "Europe", which cannot
    // be read as a file.
    const bool read = std::fread(magic, 1, sizeof(magic), file) == sizeof(magic);
    std::fclose(file);
    return read && std::memcmp(magic, "TZif", 4) == 0;
}
}

bool NSTimeZoneNameIsValid(const std::string& name)
{
    if (name.empty() || name.size() > 255)
        return false;
    for (char c : name)
        if (!IsNameCharacter(c))
            return false;
    // The order matters: no file is opened until the name has passed the text checks.
    return HasOnlyPlainComponents(name) && IsTZifFile(s_Folder + "/" + name);
}

void NSTimeZoneSetDatabaseFolder(const std::string& folder)
{
    s_Folder = folder;
}

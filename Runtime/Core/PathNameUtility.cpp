/*
 * Joins, splits and trims path strings purely as text. The functions share no state and mostly
 * return a new string; ConvertBackslashesToSlashes edits its argument, and SkipPathPrefix returns
 * a pointer into it, valid only as long as that path is.
 */
#include "Runtime/Core/PathNameUtility.h"

#include <cstring>

EngineString AppendPathName(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return EngineString(name);
    if (name.empty())
        return EngineString(directory);
    bool directorySlash = directory.back() == '/';
    bool nameSlash = name.front() == '/';
    EngineString result;
    // One reservation covers both parts and a possible separator, so the appends need not
    // reallocate.
    result.reserve(directory.size() + name.size() + 1);
    result.append(directory);
    if (!directorySlash && !nameSlash)
        result.push_back('/');
    // When both sides bring a slash the name gives up its first: "a/" and "/b" make "a/b".
    result.append(directorySlash && nameSlash ? name.substr(1) : name);
    return result;
}

EngineString AppendPathNameExtension(std::string_view name, std::string_view extension)
{
    if (extension.empty())
        return EngineString(name);
    EngineString result;
    result.reserve(name.size() + extension.size() + 1);
    result.append(name).append(".").append(extension);
    return result;
}

EngineString GetPathNameExtension(std::string_view path)
{
    // Searching for both characters at once lets the later one decide: "a/b.tar.gz" stops at the
    // last dot and gives "gz", while "a.b/c" stops at the slash and has no extension.
    size_t found = path.find_last_of("./");
    if (found == std::string_view::npos || path[found] == '/')
        return EngineString();
    return EngineString(path.substr(found + 1));
}

EngineString DeletePathNameExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory name, so "a.b/c" comes back whole.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return EngineString(path);
    return EngineString(path.substr(0, dot));
}

EngineString DeleteLastPathNameComponent(std::string_view path, std::string_view separators)
{
    // For "a//b/" the trailing slash is trimmed first, the search then finds the slash before "b",
    // and the loop after it backs over the doubled slash, leaving "a".
    size_t end = path.size();
    while (end > 0 && separators.find(path[end - 1]) != std::string_view::npos)
        --end;
    if (end == 0)
        return EngineString();
    size_t separator = path.find_last_of(separators, end - 1);
    if (separator == std::string_view::npos)
        return EngineString();
    while (separator > 0 && separators.find(path[separator - 1]) != std::string_view::npos)
        --separator;
    // The separators reach the start of the path, as in "/b", so cutting there would lose the
    // root.
    if (separator == 0)
        return EngineString("/");
    return EngineString(path.substr(0, separator));
}

EngineString GetLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    return EngineString(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

EngineString DeleteFirstPathNameComponent(std::string_view path)
{
    size_t slash = path.find('/');
    return slash == std::string_view::npos ? EngineString() : EngineString(path.substr(slash + 1));
}

EngineString StripLeadingSlash(std::string_view path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return EngineString(path.substr(1));
    return EngineString(path);
}

EngineString StripTrailingSlash(const char* path)
{
    EngineString result(path != nullptr ? path : "");
    if (!result.empty() && result.back() == '/')
        result.pop_back();
    return result;
}

void ConvertBackslashesToSlashes(char* path)
{
    for (; *path != '\0'; ++path)
    {
        if (*path == '\\')
            *path = '/';
    }
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, int mode)
{
    const char* p = path;
    if (mode == 1)
    {
        // strncmp stops at the terminator, so a path shorter than the prefix cannot match and p
        // stays inside the text.
        if (strncmp(path, prefix, prefixLength) == 0)
            p = path + prefixLength;
    }
    else
    {
        std::string_view text(path);
        size_t found = text.find(std::string_view(prefix, prefixLength));
        if (found != std::string_view::npos)
            p = path + found + prefixLength;
    }
    // Runs whether or not the prefix was found; the terminator is not a slash and ends it.
    while (*p == '/')
        ++p;
    return p;
}

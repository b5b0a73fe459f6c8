/*
 * Judges a name by its text alone, then joins it to the directory and checks the length of the
 * result. The first reason found ends the checks and is the one logged.
 */
#include "Runtime/Files/CheckedPathName.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsDotComponent(std::string_view component)
{
    return component == "." || component == "..";
}
}

const char* CheckRelativePathName(std::string_view name)
{
    if (name.empty())
        return "the name is empty";
    if (name.find('\0') != std::string_view::npos)
        return "the name holds a NUL byte";
    if (IsSeparator(name.front()))
        return "the name is absolute";
    if (name.front() == '~')
        return "the name begins with '~'";
    // "C:/x" names a drive and "res:x" a scheme: neither is below us.
    if (name.find(':') < name.find_first_of("/\\"))
        return "the name names a drive or scheme";
    // Walks the components between separators. "a/../b" yields "a" and then "..", which is
    // refused. Empty components, from a doubled or trailing separator, pass.
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (IsDotComponent(name.substr(start, end - start)))
            return "the name has a '.' or '..' component";
        start = end + 1;
    }
    return nullptr;
}

bool AppendCheckedPathName(std::string_view directory, std::string_view name, EngineString& out)
{
    const char* reason = CheckRelativePathName(name);
    // Joined in a local, so `directory` may be a view into `out`.
    EngineString joined;
    if (reason == nullptr)
    {
        joined = AppendPathName(directory, name);
        // An entry would cut a longer path, and a cut can end in "..".
        if (joined.size() > VfsEntry::kMaxPathLength)
            reason = "the joined path is too long";
    }
    if (reason != nullptr)
    {
        // Cut at the first NUL, where %s would stop anyway; without one, find gives npos and the
        // whole name is shown.
        EngineString shown(name.substr(0, name.find('\0')));
        LogError(FormatString("Refused path name '%s' below '%.*s': %s", shown.c_str(),
            static_cast<int>(directory.size()), directory.data(), reason));
        return false;
    }
    out = joined;
    return true;
}

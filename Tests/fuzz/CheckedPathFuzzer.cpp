// Feeds arbitrary bytes as outside names to the checked path join, and as
// paths to the local handler's parent-path split.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/LocalFileSystem.h"

// Every input is used twice: at its full length, embedded NULs included, as a name to join under a
// fixed directory, and cut at its first NUL as a path to split. Both checks preload the output
// string with a marker, so a refusal can be shown to leave it untouched. An accepted result is
// tested for its promised shape, and a mismatch traps. The console hook goes in before either
// check runs, and one handler serves all inputs.
static int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

// No "." or ".." component, with either separator.
static bool HasDotComponent(std::string_view path)
{
    size_t start = 0;
    // The bound includes path.size() so that an empty last component is still visited; the last
    // pass sets start to size + 1 and ends the loop. "a/.." gives "a", then "..", which returns
    // true.
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view component = path.substr(start, end - start);
        if (component == "." || component == "..")
            return true;
        start = end + 1;
    }
    return false;
}

static void CheckJoin(std::string_view name)
{
    static const char kDirectory[] = "/cache/bundles";
    EngineString joined("unchanged");
    if (!AppendCheckedPathName(kDirectory, name, joined))
    {
        if (joined != "unchanged")
            __builtin_trap();
        return;
    }
    std::string_view result(joined.data(), joined.size());
    // sizeof counts the terminator, which here stands in for the slash: 14 characters of directory
    // plus one make 15, so the name begins at index 15.
    if (result.compare(0, sizeof(kDirectory), std::string(kDirectory) + "/") != 0)
        __builtin_trap();
    std::string_view below = result.substr(sizeof(kDirectory));
    if (HasDotComponent(below) || below.empty() || below[0] == '/' || below[0] == '\\' || below[0] == '~')
        __builtin_trap();
    // Only a colon in the first component traps: "a:b/c" gives 1 < 3, "a/b:c" gives 3 < 1. With no
    // colon, find returns npos, which is below nothing.
    if (below.find(':') < below.find_first_of("/\\"))
        __builtin_trap();
    if (result.find('\0') != std::string_view::npos || result.size() > VfsEntry::kMaxPathLength)
        __builtin_trap();
}

static void CheckParent(LocalFileSystemPosix& local, const char* path)
{
    EngineString parent("kept");
    // Swapping separators keeps the length, so parent.size() still indexes the character right
    // after the parent.
    std::string converted(path);
    for (char& c : converted)
    {
        if (c == '\\')
            c = '/';
    }
    if (!local.GetParentPath(path, parent))
    {
        if (parent != "kept")
            __builtin_trap();
        return;
    }
    // The parent is what comes before a separator of the path.
    if (parent.size() >= converted.size() || converted.compare(0, parent.size(), parent.c_str()) != 0 ||
        converted[parent.size()] != '/')
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetConsolePrintHook(DiscardConsole);
    static LocalFileSystemPosix* s_Local = new LocalFileSystemPosix();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckJoin(bytes);
    CheckParent(*s_Local, bytes.c_str());
    return 0;
}

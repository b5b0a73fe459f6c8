/*
 * Moves a file to a numbered name beside it and limits how many such copies stay. The folder
 * itself is the only record: each call lists it, reads the numbers out of the names, removes the
 * oldest copies and then renames the file to one past the highest number.
 */
#include "Platform/Foundation/KeptAside.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

namespace
{
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LastPart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number a folder entry carries as a kept copy of `stem`, or false.
bool KeptIndex(const std::string& entry, const std::string& stem, unsigned long& index)
{
    if (entry.compare(0, stem.size(), stem) != 0)
        return false;
    if (entry.size() == stem.size())
    {
        index = 0;
        return true;
    }
    const char* digits = entry.c_str() + stem.size();
    // The first digit must be 1 to 9, which refuses ".0" and ".01" as well as the signs and spaces
    // strtoul would accept. Only names in the form KeptAsideName builds are counted.
    if (digits[0] != '.' || digits[1] < '1' || digits[1] > '9')
        return false;
    char* end = nullptr;
    index = std::strtoul(digits + 1, &end, 10);
    return *end == '\0';
}

// The numbers of the copies kept now, lowest (oldest) first.
std::vector<unsigned long> KeptIndices(const std::string& path, const char* suffix)
{
    std::vector<unsigned long> indices;
    DIR* folder = ::opendir(FolderOf(path).c_str());
    if (folder == nullptr)
        return indices;
    const std::string stem = LastPart(path) + suffix;
    while (const dirent* entry = ::readdir(folder))
    {
        unsigned long index = 0;
        if (KeptIndex(entry->d_name, stem, index))
            indices.push_back(index);
    }
    ::closedir(folder);
    // readdir gives no useful order, and sorting by number puts 10 after 9, where sorting by name
    // would not.
    std::sort(indices.begin(), indices.end());
    return indices;
}
}

std::string KeptAsideName(const std::string& path, const char* suffix, unsigned long index)
{
    std::string name = path + suffix;
    if (index > 0)
        name += "." + std::to_string(index);
    return name;
}

KeptAsideResult KeepFileAside(const std::string& path, const char* suffix)
{
    KeptAsideResult result;
    std::vector<unsigned long> kept = KeptIndices(path, suffix);
    const unsigned long next = kept.empty() ? 0 : kept.back() + 1;
    // Makes room for the new copy before the rename. With copies 0 to 9 kept, next is 10; the
    // first pass removes 0, then 10 - 1 = 9 ends the loop, and the move brings the total back to
    // ten.
    for (size_t i = 0; kept.size() - i >= kMaxKeptAside; ++i)
    {
        const std::string oldest = KeptAsideName(path, suffix, kept[i]);
        if (std::remove(oldest.c_str()) == 0)
            result.removed.push_back(oldest);
    }
    const std::string name = KeptAsideName(path, suffix, next);
    if (std::rename(path.c_str(), name.c_str()) != 0)
        return result;
    result.moved = true;
    result.keptAs = name;
    return result;
}

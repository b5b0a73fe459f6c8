// Writes the seeds of the cache-information fuzz target from the cache's own
// writer: entry files of one and several names and a cache file.
//   seeds_cacheinfoseeds cache_info <folder>
#include <string>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace
{
bool WriteEntrySeed(const std::string& folder, const std::string& name, uint8_t selector,
    const std::vector<EngineString>& files)
{
    if (CachingManager::WriteInfoFile(folder.c_str(), files, 1700000000) == 0)
        return false;
    EngineString text;
    if (!ReadTextFile(text, (folder + "/__info").c_str()))
        return false;
    return objectfuzz::WriteSeed(folder + "/" + name, std::string(1, (char)selector) + text.c_str());
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = WriteEntrySeed(folder, "entry_one", 0, {EngineString("__data")});
    ok = WriteEntrySeed(folder, "entry_names", 0, {EngineString("a"), EngineString("b"), EngineString("c")}) && ok;
    ok = WriteEntrySeed(folder, "entry_time_only", 1, {}) && ok;
    ok = objectfuzz::WriteSeed(folder + "/cache", std::string("\x02") + "1712960000\n1\n1700000000\n") && ok;
    return ok;
}
}

int main(int argc, char** argv)
{
    return objectfuzz::SeedMain(argc, argv, "cache_info", WriteSeeds);
}

// Reads arbitrary bytes as a bundle cache's information files: the first
// byte picks the entry file (with or without its name list) or the cache's
// own file. An entry that reads must list no more names than lines it holds,
// and nothing may size a list from a count it has not seen.
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace
{
const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/kemra_fuzz_cache_XXXXXX";
        return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
    }();
    return folder;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    objectfuzz::Start();
    if (size == 0)
        return 0;
    const std::string& folder = Folder();
    if (!WriteBytesToFile(data + 1, size - 1, (folder + "/__info").c_str()))
        return 0;
    size_t lines = 0;
    for (size_t i = 1; i < size; ++i)
        lines += data[i] == '\n' ? 1 : 0;
    switch (data[0] % 3)
    {
        case 0:
        {
            int32_t time = 0;
            std::vector<EngineString> files;
            if (CachingManager::ReadInfoFile(folder.c_str(), &time, &files) && files.size() > lines + 1)
                __builtin_trap();
            break;
        }
        case 1:
            CachingManager::ReadInfoFile(folder.c_str(), nullptr, nullptr);
            break;
        default:
        {
            Cache cache;
            CachingManager::ReadCacheInfo(cache, folder.c_str());
            break;
        }
    }
    return 0;
}

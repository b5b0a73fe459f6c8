/*
 * Loads a whole regular file into a heap object that its owners share by reference count. A
 * process-wide tally goes up at load and down in the destructor.
 */
#include "Platform/Foundation/DataAsset.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
std::atomic<int> s_LiveCount{0};
}

DataAsset* DataAsset::LoadFromFile(const char* path)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    DataAsset* asset = new DataAsset();
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
    asset->m_Bytes.resize((size_t)info.st_size);
    const size_t read = asset->m_Bytes.empty() ? 0 : std::fread(asset->m_Bytes.data(), 1, asset->m_Bytes.size(), file);
    std::fclose(file);
    // A file that shrank since stat gives a short read and is refused; an empty one skips fread
    // and loads with length 0.
    if (read != asset->m_Bytes.size())
    {
        asset->Release();
        return nullptr;
    }
    return asset;
}

DataAsset::~DataAsset()
{
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

void DataAsset::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int DataAsset::GetLiveCount()
{
    return s_LiveCount.load(std::memory_order_relaxed);
}

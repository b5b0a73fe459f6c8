#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// A named data asset of the application's asset catalog: its whole contents
// in memory, reference-counted. On this host the catalog is the bundle's
// "DataAssets" folder and an asset is the file of its name there.
// Thread safety: Retain and Release from any thread; the bytes never change.
class DataAsset
{
public:
    // The asset stored in the file `path` with a count of one, or null when
    // no regular file is there or it cannot be read.
    static DataAsset* LoadFromFile(const char* path);

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the asset with its last reference.
    void Release();

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint64_t GetLength() const { return m_Bytes.size(); }

    // Assets alive in the process, for leak checks.
    static int GetLiveCount();

private:
    DataAsset() = default;
    ~DataAsset();

    std::vector<uint8_t> m_Bytes;
    std::atomic<int> m_References{1};
};

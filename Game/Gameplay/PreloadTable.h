#pragma once

#include <cstdint>
#include <vector>

// The prefabs the run preloads before its first run, by resource folder:
// name (under the folder) and how many instances. Some entries depend on
// the quality level.
class PreloadTable
{
public:
    struct Entry
    {
        const char* name;
        int32_t count;
    };

    // The world pieces' folder, the one sections load their content from.
    static constexpr const char* kWorldFolder = "World/";

    explicit PreloadTable(int32_t qualityLevel);

    // The resource folders, each ending in '/'.
    static const std::vector<const char*>& GetFolders();
    // The entries of one folder; none for a folder the table lacks.
    const std::vector<Entry>& GetEntries(const char* folder) const;

private:
    std::vector<Entry> world;
    std::vector<Entry> costumes;
    std::vector<Entry> pickups;
};

#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"

class Object;

// The engine's built-in resources (internal shaders, the default font,
// primitive meshes, the default GUI skin and its images, the default sprite
// shader and material), found by class ID and name in the built-in resource
// file. The table is built once at graphics start-up; each object loads from
// the file on its first GetResource.
// Thread safety: main thread only; the table is complete before any lookup.
class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int32_t classID;
        int64_t fileID;
        int32_t instanceID;
    };
    typedef std::vector<Resource, stl_allocator<Resource, kMemResource>> Resources;

    static constexpr const char* kResourceFile = "Library/kemra default resources";

    // Sets the file, registers every entry, then sorts by (name, class ID).
    void RegisterBuiltinResources();
    // Reserves the instance ID of (resource file, fileID) without loading
    // anything and appends the entry.
    void RegisterResource(int32_t classID, int64_t fileID, const char* name);
    // The exact (name, class ID) entry's instance ID; 0 when absent.
    int32_t FindResource(int32_t classID, const char* name) const;
    // The entry's object when it is of that class (or derives from it);
    // otherwise null and "The resource <name> could not be loaded from the
    // resource file!".
    Object* GetResource(int32_t classID, const char* name) const;
    // Destroys every built-in object now loaded and empties the table.
    void UnloadAll();

    const Resources& GetResources() const { return m_Resources; }
    const EngineString& GetResourceFile() const { return m_ResourceFile; }

private:
    Resources m_Resources;
    EngineString m_ResourceFile;
};

BuiltinResourceManager& GetBuiltinResourceManager();
// Builds the table (once) during graphics start-up.
void InitializeBuiltinResources();
bool AreBuiltinResourcesInitialized();
// Unloads them at engine shutdown; a later InitializeBuiltinResources builds the table again.
void CleanupBuiltinResourceTable();

#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// A resource and the objects it needs loaded before it is handed out.
struct ResourceManager_Dependency
{
    typedef std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemResource>> Dependencies;

    PPtr<Object> m_Object;
    Dependencies m_Dependencies;

    DECLARE_SERIALIZE(ResourceManager_Dependency)
};

template<class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

// The assets the player finds by path: a map from lower-case resource paths
// to objects (several may share a path, in read order) and, per resource,
// the objects it depends on, kept sorted by the resource's instance ID.
// Loaded with the global managers; not changed at run time.
// Thread safety: main thread only.
class ResourceManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 147;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "ResourceManager"; }

    typedef std::multimap<EngineString, PPtr<Object>, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, PPtr<Object>>, kMemResource>> Container;
    typedef std::vector<ResourceManager_Dependency, stl_allocator<ResourceManager_Dependency, kMemResource>> Dependencies;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    explicit ResourceManager(MemoryLabel label) : GlobalGameManager(label) {}
    ~ResourceManager() override {}
    int GetClassID() const override { return kClassID; }
    int GetClassFlag() const override { return 1; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // The entries stored under the ASCII lower-case form of `path` (the
    // stored keys are compared exactly).
    Range FindResourcesByPath(const char* path) const;
    // Loads what the resource needs: first the scripts of its dependency
    // graph, then everything in it, each pass depth first in stored order.
    void PreloadDependencies(int32_t instanceID);
    // One pass of that walk: loads only the scripts, or every dependency.
    void PreloadDependencyPass(int32_t instanceID, bool scriptsOnly);

    Container& GetContainer() { return m_Container; }
    Dependencies& GetDependentAssets() { return m_DependentAssets; }
    // After changing the dependencies by hand.
    void SortDependentAssets();

    DECLARE_OBJECT_SERIALIZE()

private:
    // Index into m_DependentAssets, or -1.
    int FindDependency(int32_t instanceID) const;

    Container m_Container;
    Dependencies m_DependentAssets;
};

// The manager in slot 12; null before the global managers load.
ResourceManager* GetResourceManager();

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::kIsReading)
        SortDependentAssets();
}

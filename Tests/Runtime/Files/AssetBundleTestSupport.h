#pragma once

#include <string>

#include "Classes/Kemra/KemraPaths.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tools/BundleFixtures/BundleFixtures.h"

// A persistent manager per test with a file system that serves "mem:/" and
// a bundle cache below the test folder's application root; bundles loaded
// through it are unloaded with their objects at the end.
class AssetBundleTest : public PersistentManagerFixture
{
protected:
    void SetUp() override
    {
        DestroyVirtualFileSystem();
        SetupVirtualFileSystem();
        PersistentManagerFixture::SetUp();
        setenv("KEMRA_APP_ROOT", PathInDir("app").c_str(), 1);
        KemraResetDirectories();
        DestroyCachingManager();
    }
    void TearDown() override
    {
        for (int32_t id : m_Loaded)
        {
            if (AssetBundle* bundle = dynamic_cast<AssetBundle*>(Object::IDToPointer(id)))
                bundle->Unload(true);
        }
        DestroyCachingManager();
        PersistentManagerFixture::TearDown();
        DestroyVirtualFileSystem();
    }

    // Writes the fixture's archive into the test folder and answers its path.
    std::string WriteBundle(const BundleFixtureOptions& options, const std::string& name = "bundle")
    {
        WriteTextFile(PathInDir(name), MakeBundleArchive(options));
        return PathInDir(name);
    }

    // A load from the archive file through integration; the operation keeps
    // its result (the caller releases it with Finish).
    AssetBundleLoadFromAsyncOperation* LoadFromFile(const std::string& path, uint32_t crc = 0, bool checks = true)
    {
        AssetBundleLoadFromAsyncOperation* operation = new AssetBundleLoadFromAsyncOperation(path.c_str());
        operation->SetExpectedCRC(crc);
        operation->SetPerformCompatibilityChecks(checks);
        // A refused archive leaves a result, which integration logs.
        operation->InitializeArchive(path.c_str());
        operation->IntegrateMainThread();
        if (operation->GetAssetBundleInstanceID() != 0)
            m_Loaded.push_back(operation->GetAssetBundleInstanceID());
        return operation;
    }
    static void Finish(AssetBundleLoadFromAsyncOperation* operation)
    {
        operation->Release();
        operation->Release();
    }

    std::vector<int32_t> m_Loaded;
};

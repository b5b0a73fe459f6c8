/*
 * Checks resource lookup by name and by path, and the preloading of dependencies, against small
 * serialized files that each test writes for itself. WriteFile saves default objects, drops them
 * from memory and answers their instance IDs. Depend then links such IDs into the manager's
 * dependency list, and Loaded tells which objects a call has brought back. Because nothing is
 * loaded to begin with, a test can tell an ID that is merely known from an object that was really
 * read. Tests that walk dependencies must call SortDependentAssets after their last Depend and
 * before the first preload.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Text/TextClasses.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr const char* kAssetsFile = "resources.assets";

// Owns the manager under test and remembers each object written to a file, so that whatever a test
// loads again can be deleted afterwards.
class ResourceManagerTest : public PersistentManagerFixture
{
protected:
    void SetUp() override
    {
        PersistentManagerFixture::SetUp();
        resources = static_cast<ResourceManager*>(
            CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    // The base fixture goes last, since the loop still needs its persistent manager to turn paths
    // and file IDs into instance IDs. An object that was not loaded, or that the test has already
    // unloaded, has no pointer and is skipped.
    void TearDown() override
    {
        DeleteObject(resources);
        for (const auto& [path, fileID] : m_Written)
        {
            const int32_t id = Manager().GetInstanceIDFromPathAndFileID(path.c_str(), fileID);
            if (Object* object = Object::IDToPointer(id))
                DeleteObject(object);
        }
        PersistentManagerFixture::TearDown();
    }

    // Writes `file` with one object per (class ID, file ID) and answers their
    // instance IDs; none stays loaded.
    std::vector<int32_t> WriteFile(const char* file, const std::vector<std::pair<int, int64_t>>& objects)
    {
        std::vector<SerializedFileWriterObject> written;
        for (const auto& [classID, fileID] : objects)
        {
            Object* object = CreateObjectForFile(file, classID, fileID);
            object->Reset();
            written.push_back({object, fileID});
            m_Written.push_back({file, fileID});
        }
        EXPECT_TRUE(WriteAndForget(file, written));
        // The IDs are asked for after the objects are gone and come in the order of `objects`, so
        // ids[0] belongs to the first pair. The tests rely on that order when they name them.
        std::vector<int32_t> ids;
        for (const auto& [classID, fileID] : objects)
        {
            (void)classID;
            ids.push_back(Manager().GetInstanceIDFromPathAndFileID(file, fileID));
        }
        return ids;
    }
    // Appends one entry without looking for an existing one or keeping any order. IDs are enough
    // here, so neither the resource nor its dependencies need to be loaded or even exist in a
    // file.
    void Depend(int32_t resource, std::vector<int32_t> dependencies)
    {
        ResourceManager_Dependency entry;
        entry.m_Object = PPtr<Object>::FromInstanceID(resource);
        for (int32_t id : dependencies)
            entry.m_Dependencies.push_back(PPtr<Object>::FromInstanceID(id));
        resources->GetDependentAssets().push_back(entry);
    }
    // Looks the object up among those in memory and does not load it, otherwise the checks that
    // something is still unloaded would defeat themselves.
    static bool Loaded(int32_t id) { return Object::IDToPointer(id) != nullptr; }

    ResourceManager* resources = nullptr;
    std::vector<std::pair<std::string, int64_t>> m_Written;
};
}

TEST_F(ResourceManagerTest, BuiltinResourcesAreFoundByExactNameAndClass)
{
    const char* file = BuiltinResourceManager::kResourceFile;
    std::filesystem::create_directories(PathInDir("Library"));
    const std::vector<int32_t> ids = WriteFile(file, {{Font::kClassID, 10102}, {Material::kClassID, 10100},
        {Texture2D::kClassID, 10103}, {Texture2D::kClassID, 10001}});
    BuiltinResourceManager builtin;
    builtin.RegisterBuiltinResources();
    // The table is filled in full although the file holds just four objects, so registering does
    // not depend on what the file contains.
    ASSERT_EQ(75u, builtin.GetResources().size());
    for (size_t i = 1; i < builtin.GetResources().size(); ++i)
    {
        const BuiltinResourceManager::Resource& a = builtin.GetResources()[i - 1];
        const BuiltinResourceManager::Resource& b = builtin.GetResources()[i];
        // Strictly ascending by name, then by class ID. Equal names are allowed for different
        // classes, as with the font and the material both called Arial.ttf, but the same pair
        // twice would fail.
        const int order = std::strcmp(a.name, b.name);
        EXPECT_TRUE(order < 0 || (order == 0 && a.classID < b.classID)) << a.name << " " << b.name;
        EXPECT_GT(a.instanceID, 0);
    }
    // The IDs are reserved without loading anything.
    for (int32_t id : ids)
        EXPECT_FALSE(Loaded(id));
    // The odd spelling is the table's real key and must stay as it is. Names are compared exactly,
    // so the tidy spelling in the next check finds nothing and answers 0.
    EXPECT_NE(0, builtin.FindResource(Texture2D::kClassID, "GameSkin/slidert humb hover.png"));
    EXPECT_EQ(0, builtin.FindResource(Texture2D::kClassID, "GameSkin/slider thumb hover.png"));

    LogCapture log;
    EXPECT_EQ(Object::IDToPointer(ids[0]), builtin.GetResource(Font::kClassID, "Arial.ttf"));
    EXPECT_EQ(ids[0], builtin.GetResource(Font::kClassID, "Arial.ttf")->GetInstanceID());
    // Same name as the font but another class, so it must give the object with file ID 10100 and
    // not 10102.
    Object* material = builtin.GetResource(Material::kClassID, "Arial.ttf");
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(ids[1], material->GetInstanceID());
    EXPECT_EQ(0u, log.Count());
    // The name exists, but not for this class. That counts as a failed lookup: null, and one
    // logged message that gives only the name.
    EXPECT_EQ(nullptr, builtin.GetResource(Shader::kClassID, "Arial.ttf"));
    // Texture is Texture2D's base, but the table is keyed by the exact class.
    EXPECT_EQ(nullptr, builtin.GetResource(27, "Soft.psd"));
    EXPECT_EQ(nullptr, builtin.GetResource(Texture2D::kClassID, "NoSuch.png"));
    EXPECT_EQ(1u, log.CountContaining("The resource Arial.ttf could not be loaded from the resource file!"));
    EXPECT_EQ(1u, log.CountContaining("The resource Soft.psd could not be loaded from the resource file!"));
    EXPECT_EQ(1u, log.CountContaining("The resource NoSuch.png could not be loaded from the resource file!"));
    // Three failed lookups, three messages. The FindResource miss above came before the capture
    // and is not counted.
    EXPECT_EQ(3u, log.Count());
    // The name refused for class 27 loads under its exact class, so the refusal was due to the
    // class and not to a missing object.
    EXPECT_NE(nullptr, builtin.GetResource(Texture2D::kClassID, "Soft.psd"));

    builtin.UnloadAll();
    EXPECT_TRUE(builtin.GetResources().empty());
    for (int32_t id : ids)
        EXPECT_FALSE(Loaded(id));
}

TEST_F(ResourceManagerTest, PathsAreFoundLowerCasedInReadOrder)
{
    ResourceManager::Container& container = resources->GetContainer();
    // The IDs fall from -1002 to -1008, so a range sorted by ascending ID would come out reversed
    // and fail the order check below.
    const int32_t ids[] = {-1002, -1004, -1006, -1008};
    container.insert({EngineString("ui/button"), PPtr<Object>::FromInstanceID(ids[0])});
    // A stored key with capitals is out of reach: the lookup lowers the path it is given, but not
    // the keys. Asking for "UI/Button" therefore finds the three "ui/button" entries and never
    // ids[3].
    container.insert({EngineString("UI/Button"), PPtr<Object>::FromInstanceID(ids[3])});
    container.insert({EngineString("ui/button"), PPtr<Object>::FromInstanceID(ids[1])});
    container.insert({EngineString("ui/button"), PPtr<Object>::FromInstanceID(ids[2])});
    // Added out of order on purpose. After the round trip the entries stand by signed instance ID:
    // -20, 7, 300.
    Depend(300, {});
    Depend(-20, {});
    Depend(7, {});

    ResourceManager* read = static_cast<ResourceManager*>(
        CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadBytes<StreamedReader>(WriteBytes(*resources), *read);
    // The same lookups run on the filled manager and on its streamed copy, so entries with equal
    // keys must keep their order through writing and reading.
    for (ResourceManager* manager : {resources, read})
    {
        ResourceManager::Range range = manager->FindResourcesByPath("UI/Button");
        std::vector<int32_t> found;
        for (auto it = range.first; it != range.second; ++it)
            found.push_back(it->second.GetInstanceID());
        EXPECT_EQ((std::vector<int32_t>{ids[0], ids[1], ids[2]}), found);
        ResourceManager::Range none = manager->FindResourcesByPath("ui/none");
        EXPECT_TRUE(none.first == none.second);
    }
    ASSERT_EQ(3u, read->GetDependentAssets().size());
    EXPECT_EQ(-20, read->GetDependentAssets()[0].m_Object.GetInstanceID());
    EXPECT_EQ(7, read->GetDependentAssets()[1].m_Object.GetInstanceID());
    EXPECT_EQ(300, read->GetDependentAssets()[2].m_Object.GetInstanceID());
    // The fixture deletes only `resources`, so the copy has to be deleted here.
    DeleteObject(read);
}

TEST_F(ResourceManagerTest, ScriptsLoadInTheFirstPassAndEverythingInTheSecondThroughACycle)
{
    // A prefab needing a script and a material, whose shader is a resource
    // needing a second script and, in a cycle, the material again.
    const std::vector<int32_t> ids = WriteFile(kAssetsFile, {{Material::kClassID, 1}, {MonoScript::kClassID, 2},
        {Material::kClassID, 3}, {Shader::kClassID, 4}, {MonoScript::kClassID, 5}});
    const int32_t resource = ids[0], script = ids[1], material = ids[2], shader = ids[3], shaderScript = ids[4];
    Depend(resource, {script, material});
    Depend(material, {shader});
    // Closes two cycles, back to the material and back to the resource itself. A walk that did not
    // remember where it had been would not end.
    Depend(shader, {shaderScript, material, resource});
    resources->SortDependentAssets();

    // With true, only scripts are loaded. The second script is reached by way of the material and
    // the shader, so the pass has to follow their entries while leaving both objects unloaded.
    resources->PreloadDependencyPass(resource, true);
    EXPECT_TRUE(Loaded(script));
    EXPECT_TRUE(Loaded(shaderScript));
    EXPECT_FALSE(Loaded(material));
    EXPECT_FALSE(Loaded(shader));
    EXPECT_FALSE(Loaded(resource));

    resources->PreloadDependencies(resource);
    for (int32_t id : {script, material, shader, shaderScript, resource})
        EXPECT_TRUE(Loaded(id)) << id;
}

TEST_F(ResourceManagerTest, ALongChainIsWalkedWithoutRecursion)
{
    const std::vector<int32_t> ids = WriteFile(kAssetsFile, {{Material::kClassID, 1}, {MonoScript::kClassID, 2},
        {Material::kClassID, 3}});
    const int32_t resource = ids[0], script = ids[1], material = ids[2];
    // 100,000 links that no file holds, ending in a script and a material.
    constexpr int kLinks = 100000;
    // The resource followed by 100,000 links makes 100,001 IDs. The loop below joins each to its
    // successor, and the last link gets the script and the material.
    std::vector<int32_t> chain = {resource};
    for (int i = 0; i < kLinks; ++i)
        chain.push_back(Manager().GetInstanceIDFromPathAndFileID("chain.assets", 1000 + i));
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        Depend(chain[i], {chain[i + 1]});
    Depend(chain.back(), {script, material});
    resources->SortDependentAssets();

    // One call per link would nest 100,000 deep and could exhaust the stack. The links cannot be
    // loaded either, so the walk must go on past IDs that yield no object.
    resources->PreloadDependencyPass(resource, true);
    EXPECT_TRUE(Loaded(script));
    EXPECT_FALSE(Loaded(material));
    resources->PreloadDependencies(resource);
    EXPECT_TRUE(Loaded(material));
}

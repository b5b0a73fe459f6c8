// Additive scene loads and unloads through the real scene manager: each
// scene file brings its lightmap settings and a lightmapped renderer; the
// loads append their lightmaps and shift their renderers' indices, and an
// unload takes its lightmaps out and shifts the later renderers back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/LoadSceneOperation.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int kMeshRendererClassID = 23;

// Runs loads against real files in a directory of its own, with a persistent manager made for each
// test. The usual order is WriteLevel for each file, LoadAdditively, then RendererOf to reach what
// the load brought in.
class LightmapSceneLoadTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kemra_lightmaps_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
        CreateAsyncReadManager();
        CreatePersistentManager();
        m_SavedLightmaps = GetManagerFromContext(kLightmapSettings);
        current = static_cast<LightmapSettings*>(
            CreateObjectFromClassID(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Three lightmaps are there before any load, so the first level loaded begins at index 3
        // and a missing shift shows.
        current->SetLightmaps(std::vector<LightmapData>(3));
        SetManagerInContext(kLightmapSettings, current);
        m_Active = GetRuntimeSceneManager().CreateScene();
        m_Active->SetState(KemraScene::kLoaded);
        ASSERT_TRUE(GetRuntimeSceneManager().SetActiveScene(m_Active));
    }
    void TearDown() override
    {
        // Goes to the scene manager directly, because Unload erases from the list this loop walks.
        // The scenes leave while `current` is still in the manager slot, so their unloading works
        // on this test's lightmaps.
        for (KemraScene* scene : m_Loaded)
            if (scene->GetState() == KemraScene::kLoaded)
                GetRuntimeSceneManager().UnloadScene(scene);
        SetManagerInContext(kLightmapSettings, m_SavedLightmaps);
        DeleteObject(current);
        DestroyPreloadManager();
        GetRuntimeSceneManager().ReleaseAllLoadedScenes();
        GetRuntimeSceneManager().ClearPendingScenes();
        CleanupPersistentManager();
        // Removed last, once the persistent manager that read the files has been cleaned up.
        DeleteFileOrDirectory(m_Dir.c_str());
    }

    // A level of its own lightmap settings (`lightmaps` of them) and one
    // renderer named `name` on baked lightmap `index`.
    void WriteLevel(const char* file, int lightmaps, const char* name, uint16_t index)
    {
        std::vector<SerializedFileWriterObject> level;
        LightmapSettings* settings =
            static_cast<LightmapSettings*>(CreateObjectForFile(file, LightmapSettings::kClassID, 1));
        settings->SetLightmaps(std::vector<LightmapData>(size_t(lightmaps)));
        Kemra::GameObject* gameObject = static_cast<Kemra::GameObject*>(CreateObjectForFile(file, Kemra::GameObject::kClassID, 2));
        Transform* transform = static_cast<Transform*>(CreateObjectForFile(file, Transform::kClassID, 3));
        Renderer* renderer = static_cast<Renderer*>(CreateObjectForFile(file, kMeshRendererClassID, 4));
        gameObject->SetName(name);
        gameObject->SetSelfActiveInternal(true);
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(renderer);
        // The index counts within the level's own lightmaps, as it would be baked; the load is
        // what turns it into an index into the combined list.
        renderer->SetLightmapIndex(index);
        // The numbers 1 to 4 repeat the ids the objects were created with above, so each object is
        // written under the id it already has in the file.
        level.push_back({settings, 1, 0, -1});
        level.push_back({gameObject, 2, 0, -1});
        level.push_back({transform, 3, 0, -1});
        level.push_back({renderer, 4, 0, -1});
        SerializedFileWriterOptions options;
        options.typeTrees = true;
        const std::string path = m_Dir + "/" + file;
        ASSERT_TRUE(WriteSerializedFile(file, level, options, path.c_str()));
        // Backwards, so the renderer and the transform go before the game object that holds them.
        // The originals have to be gone before the load, or a search by name could find them
        // instead of the loaded copies.
        for (size_t i = level.size(); i-- > 0;)
            DeleteObject(level[i].object);
        // Clears what building the objects left mapped for this file name, then points the bare
        // name at the written file, so that a load by name reads it from the temporary directory.
        GetPersistentManager().RemoveFileMappings(file);
        static_cast<PathNamePersistentManager&>(GetPersistentManager()).SetPathRemap(file, path.c_str());
    }
    KemraScene* LoadAdditively(const char* file)
    {
        KemraScene* scene = GetRuntimeSceneManager().CreateScene();
        // Counts from 1 in the order of loading: the first scene gets 1, the second 2.
        scene->SetBuildIndex(int(m_Loaded.size()) + 1);
        scene->SetState(KemraScene::kLoading);
        LoadSceneOperation* operation = new LoadSceneOperation(scene, file, LoadSceneOperation::kAdditive, true);
        GetPreloadManager().AddToQueue(operation);
        // Blocks until the load is through, so the caller can look up its objects at once; the
        // operation is released only after this wait.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        operation->Release();
        m_Loaded.push_back(scene);
        return scene;
    }
    // An unload deletes the scene, so the tear-down must not ask it again.
    bool Unload(KemraScene* scene)
    {
        if (!GetRuntimeSceneManager().UnloadScene(scene))
            return false;
        // The scene is already deleted here; its pointer is only compared, never followed. It has
        // to be one that LoadAdditively returned, since erase needs a found entry.
        m_Loaded.erase(std::find(m_Loaded.begin(), m_Loaded.end(), scene));
        return true;
    }
    // Gives the first game object of that name, so names must differ between the levels of a test;
    // null when there is none. The query by the base class also finds the mesh renderer.
    static Renderer* RendererOf(const char* name)
    {
        ObjectArray objects;
        Object::FindObjectsOfClass(Kemra::GameObject::kClassID, objects, false);
        for (Object* object : objects)
            if (std::string(object->GetName()) == name)
                return static_cast<Renderer*>(
                    static_cast<Kemra::GameObject*>(object)->QueryComponentByType(Renderer::kClassID));
        return nullptr;
    }

    LightmapSettings* current = nullptr;

private:
    std::string m_Dir;
    Object* m_SavedLightmaps = nullptr;
    KemraScene* m_Active = nullptr;
    std::vector<KemraScene*> m_Loaded;
};
}

// With three lightmaps at the start, level A takes 3 and 4, so its index 1 becomes 4; level B
// takes 5, so its index 0 becomes 5. Unloading A removes two of the six, and B's renderer moves
// from 5 to 3.
TEST_F(LightmapSceneLoadTests, AdditiveLoadsShiftAndAnUnloadRestoresTheLaterRenderers)
{
    WriteLevel("levelA", 2, "A", 1);
    WriteLevel("levelB", 1, "B", 0);
    KemraScene* a = LoadAdditively("levelA");
    Renderer* rendererA = RendererOf("A");
    ASSERT_NE(nullptr, rendererA);
    EXPECT_EQ(4, rendererA->GetLightmapIndex());
    EXPECT_EQ(5u, current->GetLightmaps().size());

    LoadAdditively("levelB");
    Renderer* rendererB = RendererOf("B");
    ASSERT_NE(nullptr, rendererB);
    EXPECT_EQ(5, rendererB->GetLightmapIndex());
    EXPECT_EQ(6u, current->GetLightmaps().size());
    // Into the culling scene, as the frame's update pass puts them.
    Renderer::UpdateRenderersInUpdateList(true);

    // Deletes A's scene with its objects, so rendererA must not be read after this.
    ASSERT_TRUE(Unload(a));
    EXPECT_EQ(4u, current->GetLightmaps().size());
    EXPECT_EQ(3, rendererB->GetLightmapIndex());
}

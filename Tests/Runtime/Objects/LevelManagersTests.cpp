/*
 * Checks how level managers pass from a queue of loaded objects into a scene's ID slots, and from
 * there into the global manager context. LoadFromScene fills the scene's slots and creates what is
 * absent; AssignFromScene resolves the IDs and sets the context. The context is shared by the
 * whole process, so the fixture saves its scene slots before each test and puts them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/LevelManagers.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class LevelManagersTests : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_Scene = GetRuntimeSceneManager().CreateScene();
        for (int slot = kSceneSettings; slot < kManagerCount; ++slot)
            m_SavedSlots[slot - kSceneSettings] = GetManagerFromContext(slot);
    }
    void TearDown() override
    {
        // The context is restored before anything is deleted, so it is not left pointing at a
        // test's managers.
        for (int slot = kSceneSettings; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, m_SavedSlots[slot - kSceneSettings]);
        // IDs are kept instead of pointers because a test may already have deleted an object; the
        // lookup then gives null, which DeleteObject accepts.
        for (int32_t id : m_Made)
            DeleteObject(Object::IDToPointer(id));
        // Catches managers that LoadFromScene created itself. Those also in m_Made are gone by now
        // and resolve to null.
        for (int index = 0; index < KemraScene::kLevelManagerCount; ++index)
            DeleteObject(Object::IDToPointer(m_Scene->GetLevelManager(index)));
        GetRuntimeSceneManager().RemoveScene(m_Scene);
        SceneTest::TearDown();
    }
    Object* Make(const char* className)
    {
        Object* object = CreateObjectFromClassID(Object::StringToClassID(className), 0, kMemBaseObject, kCreateObjectDefault);
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    // Context slots count from kSceneSettings while the scene's own slots count from 0.
    static int IndexOf(int slot) { return slot - kSceneSettings; }

    KemraScene* m_Scene = nullptr;
    Object* m_SavedSlots[KemraScene::kLevelManagerCount] = {};
    std::vector<int32_t> m_Made;
};
}

TEST_F(LevelManagersTests, TakesTheFirstManagerOfEachClassAndReportsTheRest)
{
    Object* first = Make("RenderSettings");
    Object* second = Make("RenderSettings");
    Object* lightmaps = Make("LightmapSettings");
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The two render settings are not adjacent, and queue order decides which one is kept.
    queue.Add(*first);
    queue.Add(*lightmaps);
    queue.Add(*second);

    LogCapture log;
    LevelManagers::LoadFromScene(*m_Scene, &queue);

    EXPECT_EQ(first->GetInstanceID(), m_Scene->GetLevelManager(IndexOf(kRenderSettings)));
    EXPECT_EQ(lightmaps->GetInstanceID(), m_Scene->GetLevelManager(IndexOf(kLightmapSettings)));
    EXPECT_EQ(1u, log.CountContaining("Multiple managers are loaded of type: RenderSettings"));
    // The duplicate is the sole thing logged; the single lightmap settings object passes silently.
    EXPECT_EQ(1u, log.Count());
}

TEST_F(LevelManagersTests, MissingRegisteredKindsGetFreshManagersNamedAfterTheirClass)
{
    // No object has this ID, so the slot is filled but dead and has to be replaced.
    m_Scene->SetLevelManager(IndexOf(kRenderSettings), 12345);
    LevelManagers::LoadFromScene(*m_Scene, nullptr);

    for (int slot = kSceneSettings; slot < kManagerCount; ++slot)
    {
        const int classID = GetManagerContext().GetClassID(slot);
        Object* manager = Object::IDToPointer(m_Scene->GetLevelManager(IndexOf(slot)));
        SCOPED_TRACE(slot);
        if (classID == -1)
        {
            // A slot without a registered class stays empty.
            EXPECT_EQ(0, m_Scene->GetLevelManager(IndexOf(slot)));
            continue;
        }
        ASSERT_NE(nullptr, manager);
        EXPECT_EQ(classID, manager->GetClassID());
        EXPECT_STREQ(Object::ClassIDToName(classID), manager->GetName());
        EXPECT_LT(manager->GetInstanceID(), 0);
    }
    // The render and lightmap settings are registered here; a load without
    // them must still give the scene both.
    EXPECT_NE(nullptr, Object::IDToPointer(m_Scene->GetLevelManager(IndexOf(kRenderSettings))));
    EXPECT_NE(nullptr, Object::IDToPointer(m_Scene->GetLevelManager(IndexOf(kLightmapSettings))));
}

TEST_F(LevelManagersTests, AssignFillsSlotsAndLeavesThoseWhoseManagerIsGone)
{
    Object* render = Make("RenderSettings");
    Object* lightmaps = Make("LightmapSettings");
    Object* oldLightmaps = Make("LightmapSettings");
    SetManagerInContext(kLightmapSettings, oldLightmaps);
    m_Scene->SetLevelManager(IndexOf(kRenderSettings), render->GetInstanceID());
    const int32_t goneID = lightmaps->GetInstanceID();
    m_Scene->SetLevelManager(IndexOf(kLightmapSettings), goneID);
    DeleteObject(lightmaps);

    LevelManagers::AssignFromScene(*m_Scene);

    EXPECT_EQ(render, GetManagerFromContext(kRenderSettings));
    // The dead ID does not clear the context: the earlier manager remains.
    EXPECT_EQ(oldLightmaps, GetManagerFromContext(kLightmapSettings));
    m_Scene->SetLevelManager(IndexOf(kLightmapSettings), 0);
}

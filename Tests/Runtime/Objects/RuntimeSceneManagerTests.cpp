#include <gtest/gtest.h>

#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class DontDestroyOnLoadTests : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Manager().ClearPendingScenes();
    }
    void TearDown() override
    {
        Manager().ClearPendingScenes();
        SceneTest::TearDown();
    }
    static RuntimeSceneManager& Manager() { return GetRuntimeSceneManager(); }
};
}

TEST_F(DontDestroyOnLoadTests, OnlyRootsAndTheirComponentsSurvive)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &T(root));
    ProbeComponent& probe = AddProbe(root);
    LogCapture log;

    EXPECT_FALSE(Manager().DontDestroyOnLoad(child));
    EXPECT_FALSE(Manager().DontDestroyOnLoad(*T(child).GetGameObjectPtr()->GetTransformComponent()));
    EXPECT_EQ(2u, log.CountContaining("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    EXPECT_TRUE(Manager().GetDontDestroyOnLoadObjects().empty());

    EXPECT_TRUE(Manager().DontDestroyOnLoad(probe));
    ASSERT_EQ(1u, Manager().GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(root.GetInstanceID(), Manager().GetDontDestroyOnLoadObjects()[0]);
    EXPECT_FALSE(T(root).GetSceneRootNode().IsLinked());
    EXPECT_EQ(nullptr, T(root).GetScene());
}

TEST_F(DontDestroyOnLoadTests, CollectTakesWhatSurvivorsReferenceAndDropsTheGone)
{
    GameObject& kept = Make("Kept");
    GameObject& keptChild = Make("KeptChild", &T(kept));
    GameObject& gone = Make("Gone");
    GameObject& other = Make("Other");
    ASSERT_TRUE(Manager().DontDestroyOnLoad(kept));
    ASSERT_TRUE(Manager().DontDestroyOnLoad(gone));
    DestroyTree(gone);

    InstanceIDSet collected;
    collected.insert(other.GetInstanceID());
    Manager().CollectDontDestroyOnLoadObjects(collected);

    const InstanceIDSet expected = {kept.GetInstanceID(), T(kept).GetInstanceID(), keptChild.GetInstanceID(),
        T(keptChild).GetInstanceID()};
    EXPECT_EQ(expected, collected);
    ASSERT_EQ(1u, Manager().GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(kept.GetInstanceID(), Manager().GetDontDestroyOnLoadObjects()[0]);
}

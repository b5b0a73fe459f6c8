// Data/Checks/animator-check.json built by the test build of the
// player-data builder and started in this process as the player starts it:
// the quad's Animator holds x = 0 in "Hold", crosses at its exit time into
// "Move" and ends at x = 3. Each frame's graph delta and x are written to a
// trace that Tests/Runtime/Animator/animator_reference.py, which knows
// nothing of the engine, simulates from the descriptions and compares.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Player/InProcessPlayerScene.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new InProcessPlayerScene(KEMRA_PLAYER_DATA_BUILDER, KEMRA_DATA_FOLDER, KEMRA_ANIMATOR_SCENE, "test_mono_animator"));

Animator* FindAnimator(const char* gameObjectName)
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(Animator::kClassID, ids, true);
    for (int32_t id : ids)
    {
        auto* animator = static_cast<Animator*>(Object::IDToPointer(id));
        if (animator != nullptr && animator->GetGameObjectPtr() != nullptr &&
            std::strcmp(animator->GetGameObject().GetName(), gameObjectName) == 0)
            return animator;
    }
    return nullptr;
}
}

TEST(PlayerAnimatorTests, TheControllerMovesTheQuadAsTheReferenceSimulationDoes)
{
    Animator* animator = FindAnimator("Mover");
    ASSERT_NE(nullptr, animator);
    ASSERT_NE(nullptr, animator->GetControllerPlayable()) << "the controller plays on load";
    EXPECT_TRUE(animator->IsReady());
    Transform& transform = *animator->GetGameObject().GetTransformComponent();
    const std::string trace = std::string(KEMRA_ANIMATOR_TRACE);
    {
        std::ofstream out(trace);
        out.precision(9);
        for (int frame = 1; frame <= 200; ++frame)
        {
            InProcessPlayerScene::Frame();
            ASSERT_NE(nullptr, animator->GetGraph());
            const DirectorFrameData& clock = animator->GetGraph()->frame;
            out << frame << " " << (float)(clock.time - clock.previousTime) << " " << transform.GetLocalPosition().x << "\n";
        }
    }
    EXPECT_NEAR(3.0f, transform.GetLocalPosition().x, 1e-5f) << "the move holds its last key";
    const ProcessResult compared = RunProgram(std::string(KEMRA_PYTHON) + " '" + KEMRA_ANIMATOR_REFERENCE + "' '" +
        KEMRA_ANIMATOR_SCENE + "' '" + KEMRA_DATA_FOLDER + "' '" + trace + "'");
    EXPECT_EQ(0, compared.exitCode) << compared.output;
}

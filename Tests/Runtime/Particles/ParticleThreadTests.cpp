#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using particletests::MakePlain;

namespace
{
class ParticleThreadTests : public particletests::ParticleFixture
{
protected:
    std::vector<ParticleSystem*> MakeSystems(int count)
    {
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem* system = MakeSystem();
            MakePlain(*system, 200.0f + 10.0f * i, 0.5f, 5.0f, true);
            system->GetInitialModule().SetGravityModifier(0.5f);
            // Half of them take the immediate group.
            system->GetCollisionModule().SetEnabled(i % 2 == 0);
            system->Play(true);
            systems.push_back(system);
        }
        return systems;
    }

    void Advance(double seconds)
    {
        s_Now += seconds;
        time->Update();
    }
};
}

TEST_F(ParticleThreadTests, BothGroupsRunWhileTheMainThreadDrivesOtherSystems)
{
    const std::vector<ParticleSystem*> updated = MakeSystems(32);
    std::vector<ParticleSystem*> others;
    for (int i = 0; i < 4; ++i)
    {
        ParticleSystem* other = MakeSystem("Other");
        MakePlain(*other, 50.0f, 0.5f, 5.0f, true);
        others.push_back(other);
    }
    for (int frame = 0; frame < 40; ++frame)
    {
        Advance(1.0 / 60.0);
        ParticleSystem::StartFrameUpdate();
        // While group B runs: what the main thread may do to systems whose
        // jobs are not in flight (they joined the list after scheduling).
        ParticleSystem* other = others[frame % others.size()];
        if (other->GetUpdateIndex() < 0)
        {
            if (frame % 3 == 0)
                other->Play(true);
            else
                other->Emit(3);
        }
        ParticleSystem::FinishFrameUpdate();
        if (frame % 5 == 4)
            others[(frame + 1) % others.size()]->Stop();
    }
    for (ParticleSystem* system : updated)
    {
        EXPECT_GT(system->GetParticleCount(), 0u);
        EXPECT_LE(system->GetParticleCount(), 1000u);
    }
}

// Fault: the unload callback ran a frame's pre-update while group B still
// ran, overwriting what no finalisation had read.
TEST_F(ParticleThreadTests, UnloadingDuringGroupBFinalisesEachSystemOnce)
{
    const std::vector<ParticleSystem*> systems = MakeSystems(12);
    for (int frame = 0; frame < 10; ++frame)
    {
        Advance(0.02);
        ParticleSystem::StartFrameUpdate();
        // A script unloading assets in LateUpdate.
        GlobalCallbacks::Get().unloadUnusedAssets.Invoke();
        ParticleSystem::FinishFrameUpdate();
    }
    // Two updates of 0.02 s per frame: one from the frame, one from the unload.
    for (ParticleSystem* system : systems)
        EXPECT_NEAR(0.4f, system->GetState().time, 0.0001f);
}

// Eight renderers' geometry jobs run on the workers after each frame's
// update; the next frame's update waits on their fence before it touches the
// arrays the jobs read (and sort). The null device: no GL here.
TEST_F(ParticleThreadTests, GeometryJobsRunWhileTheNextUpdateWaitsOnTheirFence)
{
    Kemra::GameObject* cameraObject = CreateGameObject("Particle Camera", "Transform");
    made.push_back(cameraObject);
    madeIDs.push_back(cameraObject->GetInstanceID());
    cameraObject->GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = static_cast<Camera*>(CreateObjectFromClassID(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    cameraObject->AddComponentAndAwake(camera);

    const std::vector<ParticleSystem*> systems = MakeSystems(8);
    std::vector<BaseRenderer*> renderers;
    for (size_t i = 0; i < systems.size(); ++i)
    {
        ParticleSystemRenderer* renderer = systems[i]->GetRenderer();
        ASSERT_NE(nullptr, renderer);
        // Sorting writes the shared arrays from the jobs.
        renderer->m_SortMode = uint16_t(1 + i % 3);
        renderers.push_back(renderer);
    }
    for (int frame = 0; frame < 30; ++frame)
    {
        Advance(1.0 / 60.0);
        ParticleSystem::StartFrameUpdate();
        ParticleSystem::FinishFrameUpdate();
        // A new view each frame: every preparation schedules all eight.
        cameraObject->GetTransformComponent()->SetPosition(Vector3f(0.01f * float(frame), 0.0f, -10.0f));
        ParticleSystemRenderer::PrepareRenderHook(renderers.data(), int(renderers.size()), *camera);
    }
    for (BaseRenderer* renderer : renderers)
        EXPECT_GT(static_cast<ParticleSystemRenderer*>(renderer)->GetPreparedParticleCount(), 0u);
}

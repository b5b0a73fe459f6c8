/*
 * Runs the radiosity solver through its update manager on two facing quads and checks the light it
 * writes, its repeatability and its queue. Solve wires up a system, a half-grey albedo and one
 * directional light; a step is queued with UpdateStep, solved on the command thread with the help
 * of the thread group, and written to a texture the test can decode. Results may be read only
 * after FlushQueue, unless the manager is unthreaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/MaterialBuffers.h"
#include "Platform/Enlighten/UpdateManager.h"
#include "Tests/Platform/Enlighten/EnlightenTestSupport.h"

namespace
{
using namespace enlightentests;

// A system whose only output texture is memory of the test's.
class TestSystem : public Enlighten::CpuSystem
{
public:
    TestSystem(const Enlighten::RadiositySystemCore* core, const Enlighten::InputWorkspace* workspace,
        const Enlighten::VisibilityHeader* visibility, MemoryTexture* texture)
        : Enlighten::CpuSystem(core, workspace, visibility), m_Texture(texture)
    {
    }
    // The texture belongs to Solve, not to the system. Clearing the slot here, before the base
    // destructor runs, keeps that destructor from finding it.
    ~TestSystem() override { m_OutputTextures[0] = nullptr; }
    Enlighten::IGpuTexture* CreateOutputTexture(int, uint32_t) override { return m_Texture; }
    void OnOutputWritten() override { ++writes; }
    int writes = 0;

private:
    MemoryTexture* m_Texture;
};

// One solver set-up per test. The system and the thread group are handed to the manager and are
// not deleted here; the texture and the albedo memory are owned here and, being declared before
// the manager, outlive it.
struct Solve
{
    explicit Solve(float formFactor, int workers, bool threaded = true)
    {
        std::string error;
        EXPECT_TRUE(MakeGISystem(FacingQuads(formFactor), made, error)) << error;
        texture = std::make_unique<MemoryTexture>(made.core->outputWidth, made.core->outputHeight);
        Enlighten::UpdateManagerProperties properties;
        // Zero workers means no thread group at all.
        group = workers > 0 ? new StdThreadGroup(workers) : nullptr;
        properties.threadGroup = group;
        properties.threaded = threaded;
        manager = std::make_unique<Enlighten::MultithreadCpuUpdateManager>(properties);
        const auto* visibility = (const Enlighten::VisibilityHeader*)made.visibility.data();
        system = GEO_NEW(TestSystem, "TestSystem", made.core, made.workspace, visibility, texture.get());
        EXPECT_TRUE(manager->AddSystem(system));
        std::vector<uint8_t> buffer(Enlighten::CalcAlbedoBufferSize(made.core));
        albedoMemory.swap(buffer);
        albedo = Enlighten::CreateAlbedoBuffer(made.core, albedoMemory.data());
        // Every cluster reflects half in each channel; this is the 0.5 in the closed form below.
        for (int i = 0; i < albedo->clusterCount * 3; ++i)
            albedo->rgb[i] = 0.5f;
        // No emissive buffer is given, so the light is the only source of energy.
        manager->SetSystemMaterialBuffers(made.core->systemId, albedo, nullptr);
        Enlighten::LightRecord sun;
        sun.kind = Enlighten::kDirectionalLight;
        sun.id.bytes[0] = 1;
        sun.colour[0] = sun.colour[1] = sun.colour[2] = 1.0f;
        sun.direction[0] = 0.0f;
        sun.direction[1] = 0.0f;
        sun.direction[2] = -1.0f;
        manager->EnqueueLightUpdate(sun);
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Flushing after each step makes every step count. Without it a step asked for while
            // another is pending would be dropped.
            manager->UpdateStep();
            manager->FlushQueue();
        }
    }

    GIMadeSystem made;
    std::unique_ptr<MemoryTexture> texture;
    // Before the manager: it reads the albedo until its queue is flushed,
    // which it does when it goes first.
    std::vector<uint8_t> albedoMemory;
    Enlighten::AlbedoBuffer* albedo = nullptr;
    std::unique_ptr<Enlighten::MultithreadCpuUpdateManager> manager;
    TestSystem* system = nullptr;
    StdThreadGroup* group = nullptr;
};

TEST(SolverTests, TwoFacingQuadsReachTheClosedFormIrradiance)
{
    Solve solve(0.2f, 2);
    const float f = solve.made.FormFactor(0, 1);
    ASSERT_NEAR(f, 0.2f, 1e-4f);
    ASSERT_FLOAT_EQ(f, solve.made.FormFactor(1, 0));
    solve.Steps(20);
    // The first quad gets the light directly and the second only what the first reflects: b1 = 0.5
    // (1 + f b2) and b2 = 0.5 f b1. For f = 0.2, b1 = 0.5 / 0.99 = 0.50505 and b2 = 0.050505.
    const float b1 = 0.5f / (1.0f - 0.25f * f * f), b2 = 0.5f * f * b1;
    EXPECT_NEAR(f * b2, 0.010101f, 1e-5f);
    EXPECT_NEAR(f * b1, 0.10101f, 1e-4f);
    const int tile = 2;
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x)
        {
            // The texture holds only light arriving from the other quad: the left tile gets f b2,
            // about 0.0101, and the right tile f b1, about 0.101. The light's direct share does
            // not appear.
            EXPECT_NEAR(solve.texture->Decode(x, y), f * b2, 0.01f * f * b2) << x << "," << y;
            EXPECT_NEAR(solve.texture->Decode(tile + x, y), f * b1, 0.01f * f * b1) << x << "," << y;
        }
    EXPECT_EQ(solve.system->writes, 20);
    EXPECT_EQ(solve.manager->GetCompletedStepCount(), 20);
}

TEST(SolverTests, WorkerCountDoesNotChangeABit)
{
    std::vector<uint8_t> reference;
    std::vector<float> referenceRadiosity;
    for (int workers : {1, 2, 4})
    {
        Solve solve(0.3f, workers);
        solve.Steps(7);
        const float* radiosity = solve.system->GetRadiosity();
        // Copied out, because the system does not survive this round of the loop.
        std::vector<float> values(radiosity, radiosity + solve.made.core->clusterCount * 3);
        // The one-worker run comes first and becomes the reference for the others.
        if (reference.empty())
        {
            reference = solve.texture->pixels;
            referenceRadiosity = values;
            continue;
        }
        EXPECT_EQ(solve.texture->pixels, reference) << workers << " workers";
        // Compared as bytes, so even a difference in the last bit of a float fails.
        EXPECT_EQ(0, std::memcmp(values.data(), referenceRadiosity.data(), values.size() * 4)) << workers;
    }
}

TEST(SolverTests, OneWorkerGetsExactlyOneTaskPerSystemStep)
{
    Solve solve(0.2f, 1);
    solve.Steps(3);
    EXPECT_EQ(solve.group->starts, 1);
    // One start for the group's whole life, then one execution per step.
    EXPECT_EQ(solve.group->executions, 3);
    EXPECT_EQ(solve.manager->GetCompletedStepCount(), 3);
}

// Holds the command thread inside a solve until the test lets it go.
class GateThreadGroup : public StdThreadGroup
{
public:
    GateThreadGroup() : StdThreadGroup(1) {}
    void Execute(const Enlighten::ThreadGroupTask* tasks) override
    {
        // Runs on the command thread: it reports its arrival first, then spins until the test
        // opens the gate, and only then does the real work. Both flags are atomic because the two
        // threads share them.
        entered.store(true);
        while (!open.load())
            std::this_thread::yield();
        StdThreadGroup::Execute(tasks);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

TEST(SolverTests, AStepNotYetTakenFillsTheQueue)
{
    // Only the built system data is used from here; the manager under test is the local one, which
    // is destroyed first and so never outlives that data.
    Solve solve(0.2f, 0);
    auto* gate = new GateThreadGroup();
    Enlighten::UpdateManagerProperties properties;
    properties.threadGroup = gate;
    Enlighten::MultithreadCpuUpdateManager manager(properties);
    const auto* visibility = (const Enlighten::VisibilityHeader*)solve.made.visibility.data();
    ASSERT_TRUE(manager.AddSystem(manager.AllocateSystem(solve.made.core, solve.made.workspace, visibility)));
    EXPECT_FALSE(manager.IsUpdateQueueFull());
    manager.UpdateStep();
    // Waits until the first step is held inside its solve, so that the answers below do not depend
    // on thread timing.
    while (!gate->entered.load())
        std::this_thread::yield();
    EXPECT_TRUE(manager.IsUpdateQueueFull());
    // Asked for while the queue is full, these two leave no trace: three calls end in one
    // completed step.
    manager.UpdateStep();
    manager.UpdateStep();
    gate->open.store(true);
    manager.FlushQueue();
    EXPECT_FALSE(manager.IsUpdateQueueFull());
    EXPECT_EQ(manager.GetCompletedStepCount(), 1);
}

TEST(SolverTests, UnthreadedManagerRunsCommandsAtOnce)
{
    Solve solve(0.2f, 0, false);
    solve.manager->UpdateStep();
    // Read without a flush: the step has finished by the time UpdateStep returns.
    EXPECT_EQ(solve.manager->GetCompletedStepCount(), 1);
    EXPECT_FALSE(solve.manager->IsUpdateQueueFull());
    EXPECT_EQ(solve.system->writes, 1);
}

TEST(SolverTests, RemovedSystemIsDestroyedAndNoLongerWritten)
{
    Solve solve(0.2f, 2);
    solve.Steps(1);
    EXPECT_TRUE(solve.manager->RemoveSystem(solve.made.core->systemId));
    EXPECT_FALSE(solve.manager->RemoveSystem(solve.made.core->systemId));
    // Steps has already flushed, so no solve is writing while the pixels are blanked. The texture
    // outlives the removed system, and a late write would leave a non-zero value in it.
    solve.texture->pixels.assign(solve.texture->pixels.size(), 0);
    solve.Steps(2);
    EXPECT_EQ(std::count(solve.texture->pixels.begin(), solve.texture->pixels.end(), 0),
        (long)solve.texture->pixels.size());
}
}  // namespace

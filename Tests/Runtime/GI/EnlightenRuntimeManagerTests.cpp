#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Platform/Enlighten/MaterialBuffers.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/GI/ContextLookupCount.h"
#include "Tests/Runtime/GI/GITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using namespace gitests;

TEST(ComputeWorkerCountTests, UsageSharesTheProcessors)
{
    const float k0 = 0, k25 = 25, k75 = 75, k100 = 100, k150 = 150, kNegative = -10;
    const struct { int processors; const float* usage; int workers; } cases[] = {
        {2, nullptr, 1}, {4, nullptr, 1}, {8, nullptr, 2}, {2, &k25, 1}, {4, &k75, 3}, {4, &k0, 1},
        {4, &k100, 4}, {4, &k150, 4}, {6, &kNegative, 1}, {1, &k100, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeWorkerCount(c.processors, c.usage), c.workers)
            << c.processors << " processors, usage " << (c.usage ? *c.usage : -1);
}

class ManagerTests : public GIFixture
{
protected:
    TestSystem first{MakeHash(0x11, 1), MakeHash(0x3f, 2), 0, 0, 0};
    TestSystem second{MakeHash(0x12, 3), MakeHash(0x40, 4), 0, 0, 4};

    void LoadOne()
    {
        WriteSystem(first);
        MapSystems({first});
        Manager().LoadGIData(folder.c_str());
    }
    void StepsUntilUploaded(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            Manager().Update();
            Manager().GetUpdateManager()->FlushQueue();
        }
        Manager().Update();
    }
};

TEST_F(ManagerTests, LoadingAddsTheSceneSystemsToTheSolver)
{
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    ASSERT_NE(manager.GetUpdateManager(), nullptr);
    EXPECT_EQ(manager.GetWorkerCount(), 1);
    EXPECT_TRUE(manager.GetKnownSystems().Contains(first.radiosity));
    // Every added system gets its albedo rendered.
    EXPECT_TRUE(manager.GetPendingAlbedoRequests().Contains(first.input));
    ASSERT_EQ(manager.GetAtlasRecords().size(), 1u);
    const AtlasTextureRecord& record = *manager.GetAtlasRecords().begin()->second;
    EXPECT_EQ(record.referenceCount.load(), 1);
    Texture2D* irradiance = manager.GetSystemTexture(first.radiosity, 0);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance->GetDataWidth(), 8);
    EXPECT_EQ(irradiance->GetStoredFormat(), kTexFormatRGBA32);
    EXPECT_EQ(irradiance->GetHideFlags(), 61);
    EXPECT_STREQ(irradiance->GetName(), "Kemra GI SystemTex RGBM");
}

TEST_F(ManagerTests, LoadingTheSameSceneAgainChangesNothing)
{
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    const Hash128 known = manager.GetKnownSystems().GetContentHash();
    Texture2D* texture = manager.GetSystemTexture(first.radiosity, 0);
    LogCapture log;
    manager.LoadGIData(folder.c_str());
    EXPECT_EQ(manager.GetKnownSystems().GetContentHash(), known);
    EXPECT_EQ(manager.GetSystemTexture(first.radiosity, 0), texture);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ManagerTests, UnloadingRemovesEverythingWithoutAFileMessage)
{
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    MapSystems({});
    LogCapture log;
    manager.LoadGIData("");
    EXPECT_EQ(manager.GetKnownSystems().Size(), 0u);
    EXPECT_FALSE(manager.GetDataStore().HoldsSystem(first.radiosity));
    EXPECT_FALSE(log.Contains("GI file"));
    // The record goes at the end of the next frame, once no system counts it.
    manager.Update();
    EXPECT_TRUE(manager.GetAtlasRecords().empty());
}

TEST_F(ManagerTests, AMissingChunkIsRetriedByTheNextLoad)
{
    WriteSystem(first);
    MapSystems({first});
    const std::string caw = folder + "/" + GetGIChunkRelativeName(first.radiosity, "caw").c_str();
    std::filesystem::rename(caw, caw + ".away");
    {
        LogCapture log;
        Manager().LoadGIData(folder.c_str());
        EXPECT_TRUE(log.Contains("Failed loading Enlighten system data for hash: 0x" + Hash128ToString(first.radiosity)));
        EXPECT_TRUE(log.Contains("Error adding Enlighten system data: " + Hash128ToString(first.radiosity) +
                                 ". RadiosityData is missing."));
    }
    EXPECT_FALSE(Manager().GetKnownSystems().Contains(first.radiosity));
    std::filesystem::rename(caw + ".away", caw);
    Manager().LoadGIData(folder.c_str());
    EXPECT_TRUE(Manager().GetKnownSystems().Contains(first.radiosity));
}

TEST_F(ManagerTests, FramesDoNothingWhileRealtimeLightmapsAreOff)
{
    LoadOne();
    GISettings off = settings->GetGISettings();
    off.m_EnableRealtimeLightmaps = false;
    settings->SetGISettings(off);
    Manager().Update();
    Manager().Update();
    EXPECT_EQ(Manager().GetSolverStepCount(), 0u);
}

// A frame of a scene without real-time GI stops at the settings test: with a
// light to send, albedo to render and an environment to hash, none of the
// steps after it runs, whether the scene has GI data or none, and the frame
// costs exactly one manager lookup, that of the lightmap settings.
TEST_F(ManagerTests, AFrameWithoutRealtimeGIStopsAtTheSettingsTest)
{
    SunDown();
    const struct { const char* scene; bool realtime; bool data; } cases[] = {
        {"no GI data, real-time lightmaps on", true, false},
        {"GI data, real-time lightmaps off", false, true},
    };
    for (const auto& c : cases)
    {
        manager.reset();
        GISettings gi = settings->GetGISettings();
        gi.m_EnableRealtimeLightmaps = c.realtime;
        settings->SetGISettings(gi);
        EnlightenRuntimeManager& frames = Manager();
        frames.SetAlbedoRenderer(&UniformAlbedo);
        if (c.data)
            LoadOne();
        else
            frames.LoadGIData(folder.c_str());
        const Hash128 environment = frames.GetLastEnvironmentHash();
        const size_t pending = frames.GetPendingAlbedoRequests().Size();
        for (int frame = 0; frame < 3; ++frame)
        {
            ResetContextLookups();
            frames.Update();
            const ContextLookups lookups = GetContextLookups();
            EXPECT_EQ(lookups.total, 1) << c.scene << ", frame " << frame;
            EXPECT_EQ(lookups.bySlot[kLightmapSettings], 1) << c.scene << ", frame " << frame;
            if (frames.GetUpdateManager() != nullptr)
                frames.GetUpdateManager()->FlushQueue();
        }
        EXPECT_EQ(frames.GetSolverStepCount(), 0u) << c.scene;
        EXPECT_EQ(frames.GetAlbedoUpdateCount(), 0u) << c.scene;
        EXPECT_EQ(frames.GetTextureUploadCount(), 0u) << c.scene;
        EXPECT_TRUE(frames.GetLights().empty()) << c.scene;
        EXPECT_EQ(frames.GetPendingAlbedoRequests().Size(), pending) << c.scene;
        EXPECT_EQ(std::memcmp(frames.GetLastEnvironmentHash().bytes, environment.bytes, 16), 0) << c.scene;
    }
}

// A frame with real-time GI reads the player, render and lightmap settings a
// fixed number of times, for one system or two (at most nine: the settings
// test, the CPU usage, the lights' and the solver settings' own tests, the
// colour space and the sky). A frame uploads what the solver's thread has
// finished by then, and an upload reads the colour space, so which frames
// upload is the machine's timing: the frames that upload cost the same, and
// so do the frames that find nothing to upload.
TEST_F(ManagerTests, AFrameWithRealtimeGICostsTheSameLookupsWhateverItsSystems)
{
    SunDown();
    const std::vector<TestSystem> scenes[] = {{first}, {first, second}};
    // By whether the frame uploaded.
    int perFrame[2] = {-1, -1};
    for (const std::vector<TestSystem>& systems : scenes)
    {
        manager.reset();
        for (const TestSystem& system : systems)
            WriteSystem(system);
        MapSystems(systems);
        EnlightenRuntimeManager& frames = Manager();
        frames.SetAlbedoRenderer(&UniformAlbedo);
        frames.LoadGIData(folder.c_str());
        for (int frame = 0; frame < 3; ++frame)
        {
            const size_t uploadsBefore = frames.GetTextureUploadCount();
            ResetContextLookups();
            frames.Update();
            // The step's solve runs on the solver's thread: a frame's count
            // is whole once its commands have run.
            frames.GetUpdateManager()->FlushQueue();
            const ContextLookups lookups = GetContextLookups();
            int& expected = perFrame[frames.GetTextureUploadCount() != uploadsBefore ? 1 : 0];
            if (expected < 0)
                expected = lookups.total;
            EXPECT_EQ(lookups.total, expected) << systems.size() << " systems, frame " << frame;
            EXPECT_EQ(lookups.bySlot[kPlayerSettings] + lookups.bySlot[kRenderSettings] +
                          lookups.bySlot[kLightmapSettings],
                lookups.total)
                << systems.size() << " systems, frame " << frame;
        }
        EXPECT_EQ(frames.GetSolverStepCount(), 3u) << systems.size() << " systems";
    }
    for (int uploaded = 0; uploaded < 2; ++uploaded)
    {
        if (perFrame[uploaded] >= 0)
        {
            EXPECT_GE(perFrame[uploaded], 1);
            EXPECT_LE(perFrame[uploaded], 9);
        }
    }
    if (perFrame[0] >= 0 && perFrame[1] >= 0)
    {
        EXPECT_LT(perFrame[0], perFrame[1]);
    }
}

// The two facing quads with albedo 128/255 and the sun on quad 1: quad 2
// shows f × B1 with B1 = a / (1 - a² f²), in the atlas the lightmap list binds.
TEST_F(ManagerTests, FramesSolveAndUploadTheAtlas)
{
    SunDown();
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    manager.SetAlbedoRenderer(&UniformAlbedo);
    StepsUntilUploaded(20);
    // The last frame queued a step that writes the atlas: read it after.
    manager.GetUpdateManager()->FlushQueue();
    EXPECT_GE(manager.GetSolverStepCount(), 20u);
    EXPECT_EQ(manager.GetAlbedoUpdateCount(), 1u);
    EXPECT_GE(manager.GetTextureUploadCount(), 1u);
    ASSERT_EQ(manager.GetLights().size(), 1u);
    Texture2D* irradiance = manager.GetSystemTexture(first.radiosity, 0);
    ASSERT_NE(irradiance, nullptr);
    const float a = 128.0f / 255.0f, f = 0.2f;
    const float b1 = a / (1.0f - a * a * f * f), b2 = a * f * b1;
    const uint8_t* pixels = irradiance->GetRawImageData();
    auto decode = [&](int x, int y) {
        const uint8_t* texel = pixels + ((size_t)y * 8 + x) * 4;
        return texel[0] / 255.0f * texel[3] / 255.0f * 5.0f;
    };
    EXPECT_NEAR(decode(0, 0), f * b2, 0.02f * f * b2);
    EXPECT_NEAR(decode(3, 1), f * b1, 0.02f * f * b1);
    // Outside the system's rectangle the atlas stays black.
    EXPECT_EQ(decode(0, 5), 0.0f);
    manager.UpdateLightmapSettingsTextures();
    ASSERT_TRUE(settings->IsRealtimeLightmapped(0));
}

TEST_F(ManagerTests, AFrameWhoseStepWasNotTakenSkipsItsWork)
{
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    manager.SetAlbedoRenderer(&UniformAlbedo);
    manager.Update();
    // Without a flush the first step may still be queued: every further
    // frame then skips, so the count never passes the frames that found room.
    uint64_t before = manager.GetSolverStepCount();
    manager.GetUpdateManager()->FlushQueue();
    manager.Update();
    EXPECT_EQ(manager.GetSolverStepCount(), before + 1);
}

TEST_F(ManagerTests, TwoSystemsShareOneAtlasRecord)
{
    WriteSystem(first);
    WriteSystem(second);
    MapSystems({first, second});
    Manager().LoadGIData(folder.c_str());
    ASSERT_EQ(Manager().GetAtlasRecords().size(), 1u);
    const AtlasTextureRecord* record = Manager().GetAtlasRecords().begin()->second;
    EXPECT_EQ(record->referenceCount.load(), 2);
    EXPECT_EQ(Manager().GetSystemTexture(first.radiosity, 0), Manager().GetSystemTexture(second.radiosity, 0));
    MapSystems({second});
    Manager().LoadGIData("");
    Manager().Update();
    ASSERT_EQ(Manager().GetAtlasRecords().size(), 1u);
    EXPECT_EQ(Manager().GetAtlasRecords().begin()->second->referenceCount.load(), 1);
}

TEST_F(ManagerTests, AnAtlasWithoutOutputGetsBlackTexturesAndAWarning)
{
    WriteSystem(first);
    const TestSystem missing{MakeHash(0x13, 5), MakeHash(0x41, 6), 1, 0, 0};
    MapSystems({first, missing});
    LogCapture log;
    Manager().LoadGIData(folder.c_str());
    EXPECT_TRUE(log.Contains("GI output for inputsystem: " + Hash128ToString(missing.input) + " (" +
                             Hash128ToString(missing.radiosity) + ") is missing."));
}

TEST_F(ManagerTests, ResetWhileAStepIsQueuedFreesEverythingSafely)
{
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    manager.SetAlbedoRenderer(&UniformAlbedo);
    for (int i = 0; i < 3; ++i)
        manager.Update();
    LogCapture log;
    manager.Reset();
    EXPECT_TRUE(manager.GetAtlasRecords().empty());
    EXPECT_EQ(manager.GetKnownSystems().Size(), 0u);
    EXPECT_FALSE(log.Contains("in use"));
    manager.Update();
}

TEST_F(ManagerTests, ADifferentCPUUsageRebuildsTheSolverOnce)
{
    LoadOne();
    EnlightenRuntimeManager& manager = Manager();
    manager.Update();
    manager.GetUpdateManager()->FlushQueue();
    ASSERT_EQ(manager.GetUpdateManager()->GetCompletedStepCount(), 1);
    settings->SetRuntimeCPUUsage(100);
    manager.Update();
    manager.GetUpdateManager()->FlushQueue();
    // A new solver counts its own steps.
    EXPECT_EQ(manager.GetWorkerCount(), 4);
    EXPECT_EQ(manager.GetUpdateManager()->GetCompletedStepCount(), 1);
    EXPECT_TRUE(manager.GetKnownSystems().Contains(first.radiosity));
    manager.Update();
    manager.GetUpdateManager()->FlushQueue();
    EXPECT_EQ(manager.GetUpdateManager()->GetCompletedStepCount(), 2);
}

TEST_F(ManagerTests, RendererAlbedoRequestsNeedAMappedRenderer)
{
    LoadOne();
    EXPECT_EQ(Manager().RequestRendererAlbedoUpdate(123456), 0);
}

// The engine's worker threads under the kit: the same bits as one worker.
TEST_F(ManagerTests, EngineWorkerThreadsSolveAsOneDoes)
{
    GIMadeSystem made;
    std::string error;
    ASSERT_TRUE(MakeGISystem(FacingQuads(first.input, 0.3f), made, error));
    std::vector<float> reference;
    for (int workers : {1, 3})
    {
        Enlighten::UpdateManagerProperties properties;
        properties.threadGroup = CreateHLRTThreadGroup(workers);
        Enlighten::MultithreadCpuUpdateManager solver(properties);
        Enlighten::CpuSystem* system = solver.AllocateSystem(made.core, made.workspace,
            (const Enlighten::VisibilityHeader*)made.visibility.data());
        ASSERT_TRUE(solver.AddSystem(system));
        std::vector<float> albedo(Enlighten::CalcAlbedoBufferSize(made.core) / 4 + 4);
        Enlighten::AlbedoBuffer* buffer = Enlighten::CreateAlbedoBuffer(made.core, albedo.data());
        for (int i = 0; i < 6; ++i)
            buffer->rgb[i] = 0.5f;
        std::vector<float> emission(Enlighten::CalcEmissiveBufferSize(made.core) / 4 + 4);
        Enlighten::EmissiveBuffer* glow = Enlighten::CreateEmissiveBuffer(made.core, emission.data());
        glow->rgb[0] = 1.0f;
        solver.SetSystemMaterialBuffers(made.core->systemId, buffer, glow);
        for (int step = 0; step < 5; ++step)
        {
            solver.UpdateStep();
            solver.FlushQueue();
        }
        std::vector<float> values(system->GetRadiosity(), system->GetRadiosity() + 6);
        EXPECT_GT(values[3], 0.0f);
        if (reference.empty())
            reference = values;
        else
            EXPECT_EQ(values, reference) << workers;
    }
}

}  // namespace

namespace
{
using namespace gitests;

// The solver writes the atlas on its threads while the main thread uploads
// every frame; run under ThreadSanitizer this shows the hand-over is ordered.
TEST_F(ManagerTests, UploadsWhileTheSolverWritesTwoSystemsOfOneAtlas)
{
    SunDown();
    WriteSystem(first);
    WriteSystem(second);
    MapSystems({first, second});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadGIData(folder.c_str());
    manager.SetAlbedoRenderer(&UniformAlbedo);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manager.GetSolverStepCount() < 500 && std::chrono::steady_clock::now() < deadline)
    {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    manager.GetUpdateManager()->FlushQueue();
    manager.Update();
    // That frame queued a step that writes the atlas again: read it after.
    manager.GetUpdateManager()->FlushQueue();
    EXPECT_EQ(manager.GetSolverStepCount(), 501u);
    EXPECT_GE(manager.GetTextureUploadCount(), 1u);
    Texture2D* atlas = manager.GetSystemTexture(first.radiosity, 0);
    ASSERT_NE(atlas, nullptr);
    // Both rectangles were written: quad 2 of each system is lit by bounce.
    const uint8_t* pixels = atlas->GetRawImageData();
    EXPECT_NE(pixels[(0 * 8 + 3) * 4 + 3], 0);
    EXPECT_NE(pixels[(4 * 8 + 3) * 4 + 3], 0);
}
}  // namespace

namespace
{
// Starts, executes and stops the engine's worker group again and again, as
// solver rebuilds do; under ThreadSanitizer this checks every hand-over.
TEST(HLRTThreadGroupTests, StartExecuteStopManyTimes)
{
    GIMadeSystem made;
    std::string error;
    ASSERT_TRUE(MakeGISystem(gitests::FacingQuads(gitests::MakeHash(1, 1)), made, error));
    const auto* visibility = (const Enlighten::VisibilityHeader*)made.visibility.data();
    for (int round = 0; round < 1000; ++round)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.threadGroup = CreateHLRTThreadGroup(1 + round % 3);
        properties.threaded = false;
        Enlighten::MultithreadCpuUpdateManager solver(properties);
        Enlighten::CpuSystem* system = solver.AllocateSystem(made.core, made.workspace, visibility);
        ASSERT_TRUE(solver.AddSystem(system));
        solver.UpdateStep();
        ASSERT_EQ(solver.GetCompletedStepCount(), 1) << round;
    }
}
}  // namespace

namespace
{
// A scene at <folder>/level.json: its GI data in <folder>/GI/level.
TEST_F(ManagerTests, SceneLoadsReadTheSceneGIDataAndUnloadsLetItGo)
{
    GIMadeSystem made;
    std::string error;
    ASSERT_TRUE(MakeGISystem(FacingQuads(first.input), made, error)) << error;
    ASSERT_TRUE(WriteGISystemFiles(folder + "/GI/level", first.radiosity, made, error)) << error;
    MapSystems({first});
    IEnlighten* saved = GetIEnlighten();
    SetIEnlighten(&Manager());
    KemraScene* scene = GetRuntimeSceneManager().CreateScene();
    scene->SetPath((folder + "/level.json").c_str());
    AwakeFromLoadQueue queue(kMemTempAlloc);
    LightmapSettings::AfterSceneLoad(scene->GetHandle(), queue, 0);
    EXPECT_TRUE(Manager().GetKnownSystems().Contains(first.radiosity));
    LogCapture log;
    LightmapSettings::SceneWillUnload(scene->GetHandle());
    EXPECT_FALSE(Manager().GetKnownSystems().Contains(first.radiosity));
    EXPECT_FALSE(log.Contains("Failed"));
    GetRuntimeSceneManager().RemoveScene(scene);
    SetIEnlighten(saved);
}
}  // namespace

namespace
{
// A renderer's emission colour set without a render: sRGB 0.5 reaches its
// instance's cluster as 0.21404114 and the system is rendered again next frame.
TEST_F(ManagerTests, ARendererEmissionReachesItsInstanceClustersAndAsksForARender)
{
    Object& renderer = MakeRenderer();
    WriteSystem(first);
    MapSystems({first}, 8, {&renderer});
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadGIData(folder.c_str());
    const ColorRGBAf colour(0.5f, 2.0f, 0.04045f, 1.0f);
    // Before the first albedo update the system has no emission blocks.
    EXPECT_EQ(0, manager.UpdateRendererEmission(static_cast<Renderer&>(renderer), colour));
    manager.SetAlbedoRenderer(&UniformAlbedo);
    ASSERT_TRUE(manager.UpdateSystemAlbedo(first.input));
    EXPECT_EQ(1, manager.UpdateRendererEmission(static_cast<Renderer&>(renderer), colour));
    EXPECT_TRUE(manager.GetPendingAlbedoRequests().Contains(first.input));
    const RadiosityData* data = manager.GetDataStore().FindSystemData(first.radiosity);
    ASSERT_NE(data, nullptr);
    // Cluster 0 is the first quad, the renderer's instance; cluster 1 keeps the black image.
    EXPECT_NEAR(data->emissiveBuffer->rgb[0], 0.21404114f, 1e-6f);
    EXPECT_NEAR(data->emissiveBuffer->rgb[1], 4.5947934f, 1e-5f);
    EXPECT_NEAR(data->emissiveBuffer->rgb[2], 0.0031308f, 1e-6f);
    EXPECT_EQ(data->emissiveBuffer->rgb[3], 0.0f);
    // The next render keeps the colour.
    ASSERT_TRUE(manager.UpdateSystemAlbedo(first.input));
    EXPECT_NEAR(data->emissiveBuffer->rgb[0], 0.21404114f, 1e-6f);
    // A renderer the mapping does not list has no system.
    Object& other = MakeRenderer();
    EXPECT_EQ(0, manager.UpdateRendererEmission(static_cast<Renderer&>(other), colour));
}
}  // namespace

namespace
{
// A scene without GI data starts no solver and no worker threads; the first
// scene with systems does.
TEST_F(ManagerTests, ASceneWithoutGIStartsNoSolver)
{
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadGIData(folder.c_str());
    manager.Update();
    EXPECT_EQ(manager.GetUpdateManager(), nullptr);
    EXPECT_EQ(manager.GetSolverStepCount(), 0u);
    LoadOne();
    EXPECT_NE(manager.GetUpdateManager(), nullptr);
}
}  // namespace

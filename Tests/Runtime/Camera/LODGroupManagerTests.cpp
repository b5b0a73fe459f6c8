#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Camera/TestRenderer.h"

namespace
{
constexpr int32_t kCamera = 4242;

// Two levels: level 0 below height 1, level 1 below 2; culled above 2.
LODGroupRecord TwoLevels(float fade0 = 0.0f, float fade1 = 0.0f)
{
    LODGroupRecord record;
    record.cullHeight = 2.0f;
    record.levelCount = 2;
    record.levelHeights[0] = 1.0f;
    record.levelHeights[1] = 2.0f;
    record.levelFade[0] = fade0;
    record.levelFade[1] = fade1;
    return record;
}

// An orthographic camera's metric is 2 x size / bias, whatever the distance.
LODCameraParams OrthographicWithMetric(float metric)
{
    LODCameraParams params;
    params.orthographic = true;
    params.orthographicSize = metric / 2.0f;
    return params;
}

struct Selection
{
    uint8_t mask;
    float fade;
};

Selection Select(const LODGroupRecord& record, float metric, int maximumLevel = 0, float fadeStep = 0.0f,
    Selection start = {0, 0.0f})
{
    SelectLODLevel(record, metric, maximumLevel, fadeStep, start.mask, start.fade);
    return start;
}

// Culls the group again and again at one metric from `start`, each cull
// advancing the animated fade by `fadeStep`, expecting each cull's selection.
void ExpectCulls(const LODGroupRecord& record, float metric, float fadeStep, Selection start,
    std::initializer_list<Selection> culls)
{
    Selection s = start;
    int cull = 0;
    for (const Selection& want : culls)
    {
        s = Select(record, metric, 0, fadeStep, s);
        EXPECT_EQ(want.mask, s.mask) << "cull " << cull;
        EXPECT_EQ(want.fade, s.fade) << "cull " << cull;
        ++cull;
    }
}
}

TEST(LODGroupManagerTests, SelectsTheFirstLevelWhoseHeightIsAboveTheMetric)
{
    const struct
    {
        float metric;
        int maximumLevel;
        uint8_t mask;
    } cases[] = {
        {0.5f, 0, 0x01},
        // Equal to a level's height is past that level.
        {1.0f, 0, 0x02},
        {1.5f, 0, 0x02},
        {2.0f, 0, 0x00},
        {2.5f, 0, 0x00},
        // The finest allowed level is 1.
        {0.5f, 1, 0x02},
        // No allowed level at all.
        {0.5f, 2, 0x00},
    };
    for (const auto& c : cases)
    {
        const Selection s = Select(TwoLevels(), c.metric, c.maximumLevel);
        EXPECT_EQ(c.mask, s.mask) << "metric " << c.metric << " max " << c.maximumLevel;
        EXPECT_EQ(0.0f, s.fade);
    }
}

// The selection a camera's refresh makes for one group at one metric (an
// orthographic camera's, the same for every group), from a fresh cache.
Selection Refresh(const LODGroupRecord& record, float metric, int maximumLevel)
{
    LODGroupManager manager;
    manager.SetMaximumLODLevel(maximumLevel);
    const int group = manager.AddGroup(record);
    const CullingLODData data = manager.UpdateCamera(OrthographicWithMetric(metric), kCamera, 1.0, 0.016f);
    return {data.visibleMasks[group], data.fades[group]};
}

TEST(LODGroupManagerTests, TheLevelIsTheFirstAllowedOneAboveTheMetricWhateverTheHeightsOrder)
{
    LODGroupRecord record;
    record.cullHeight = 10.0f;
    record.levelCount = 3;
    record.levelHeights[0] = 3.0f;
    record.levelHeights[1] = 1.0f;
    record.levelHeights[2] = 5.0f;
    // Past the level count the heights are never looked at.
    record.levelHeights[3] = 100.0f;
    LODGroupRecord unknownFirst = record;
    unknownFirst.levelHeights[0] = std::nanf("");
    LODGroupRecord tooMany = record;
    tooMany.levelCount = 12;
    for (int level = 3; level < LODGroupRecord::kMaxLevels; ++level)
        tooMany.levelHeights[level] = 6.0f + float(level);
    const float nan = std::nanf("");
    const struct
    {
        const LODGroupRecord* record;
        float metric;
        int maximumLevel;
        uint8_t mask;
    } cases[] = {
        {&record, 2.0f, 0, 0x01},
        {&record, 3.5f, 0, 0x04},
        {&record, 0.5f, 1, 0x02},
        {&record, 1.5f, 1, 0x04},
        {&record, 0.5f, -3, 0x01},
        {&record, 6.0f, 0, 0x00},
        {&record, 11.0f, 0, 0x00},
        {&record, 0.5f, 3, 0x00},
        {&record, 0.5f, 9, 0x00},
        {&record, nan, 0, 0x00},
        // A height that is not a number is never above the metric.
        {&unknownFirst, 0.5f, 0, 0x02},
        {&unknownFirst, 4.0f, 0, 0x04},
        // Eight levels at most; past the cull height nothing.
        {&tooMany, 9.5f, 0, 0x10},
        {&tooMany, 12.5f, 0, 0x00},
    };
    for (const auto& c : cases)
    {
        const Selection s = Select(*c.record, c.metric, c.maximumLevel, 0.0f, {0x07, 0.5f});
        EXPECT_EQ(c.mask, s.mask) << "metric " << c.metric << " max " << c.maximumLevel;
        EXPECT_EQ(0.0f, s.fade);
        const Selection refreshed = Refresh(*c.record, c.metric, c.maximumLevel);
        EXPECT_EQ(c.mask, refreshed.mask) << "refresh: metric " << c.metric << " max " << c.maximumLevel;
        EXPECT_EQ(0.0f, refreshed.fade);
    }
}

// A camera's refresh chooses for every group as the selection does from a
// fresh state, whatever the group: forced, fading in any mode or not, with
// no levels or more than eight, and its records replaced or removed.
TEST(LODGroupManagerTests, ARefreshChoosesForEveryGroupAsTheSelectionDoes)
{
    const float fadeModes[] = {0.0f, 0.0f, 0.0f, -0.0f, 0.25f, LODFadeMode(kLODFadeAnimated),
        LODFadeMode(kLODFadeAnimatedBoth), LODFadeMode(0x7FC00000u)};
    const float heights[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, std::nanf("")};
    uint32_t random = 12345;
    auto next = [&random](uint32_t below) {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) % below;
    };
    LODGroupManager manager;
    std::vector<int> groups;
    std::vector<LODGroupRecord> records;
    for (int g = 0; g < 300; ++g)
    {
        LODGroupRecord record;
        record.levelCount = int(next(11)) - 1;
        float height = 0.0f;
        for (int level = 0; level < LODGroupRecord::kMaxLevels; ++level)
        {
            // Mostly ascending, now and then out of order or not a number.
            height = next(4) == 0 ? heights[next(6)] : height + heights[next(5)];
            record.levelHeights[level] = height;
            record.levelFade[level] = next(3) == 0 ? fadeModes[next(8)] : 0.0f;
        }
        record.cullHeight = heights[next(5)] * float(next(6));
        record.baseHeight = 0.25f;
        record.forcedMask = next(10) == 0 ? next(256) : 0u;
        groups.push_back(manager.AddGroup(record));
        records.push_back(record);
    }
    // Records replaced and removed keep what the refresh knows of them.
    for (size_t g = 0; g < groups.size(); g += 7)
    {
        std::swap(records[g].levelFade[0], records[g + 1].levelFade[0]);
        manager.SetGroup(groups[g], records[g]);
        manager.SetGroup(groups[g + 1], records[g + 1]);
    }
    manager.RemoveGroup(groups[3]);
    records[3] = LODGroupRecord();

    const float metrics[] = {0.0f, 0.4f, 1.0f, 1.7f, 2.5f, 4.0f, 7.5f, 30.0f, std::nanf("")};
    const float fadeStep = 0.016f / manager.GetCrossFadeDuration();
    int32_t camera = 1;
    for (int maximumLevel = -1; maximumLevel <= 8; maximumLevel += 3)
    {
        manager.SetMaximumLODLevel(maximumLevel);
        for (float metric : metrics)
        {
            const CullingLODData data = manager.UpdateCamera(OrthographicWithMetric(metric), camera++, 1.0, 0.016f);
            for (size_t g = 0; g < groups.size(); ++g)
            {
                const Selection want = Select(records[g], metric, maximumLevel, fadeStep);
                ASSERT_EQ(want.mask, data.visibleMasks[groups[g]]) << "group " << g << " metric " << metric << " max " << maximumLevel;
                const float fade = data.fades[groups[g]];
                // (A percentage fade over a NaN height is not a number on both sides.)
                ASSERT_TRUE(want.fade == fade || (std::isnan(want.fade) && std::isnan(fade)))
                    << want.fade << " vs " << fade << ": group " << g << " metric " << metric << " max " << maximumLevel;
            }
        }
    }
}

TEST(LODGroupManagerTests, AFadeBandShowsBothLevelsWithTheFractionLeft)
{
    // Width 0.4 before height 1: 0.1 below it is a quarter of the band.
    const Selection s = Select(TwoLevels(0.4f), 0.9f);
    EXPECT_EQ(0x03, s.mask);
    EXPECT_NEAR(0.25f, s.fade, 1e-6f);
    EXPECT_EQ(0x01, Select(TwoLevels(0.4f), 0.5f).mask);
}

TEST(LODGroupManagerTests, APercentageFadeRunsThroughTheLevel)
{
    LODGroupRecord record = TwoLevels(LODFadeMode(kLODFadePercentage), LODFadeMode(kLODFadePercentage));
    record.baseHeight = 0.0f;
    const Selection level0 = Select(record, 0.25f);
    EXPECT_EQ(0x01, level0.mask);
    EXPECT_NEAR(0.25f, level0.fade, 1e-6f);
    const Selection level1 = Select(record, 1.75f);
    EXPECT_EQ(0x02, level1.mask);
    EXPECT_NEAR(0.75f, level1.fade, 1e-6f);
}

TEST(LODGroupManagerTests, AnAnimatedCrossFadeGrowsByTheStepUntilItEnds)
{
    // Level 0 fades over time against level 1, the coarser one shown before.
    const LODGroupRecord record = TwoLevels(LODFadeMode(kLODFadeAnimated), 0.0f);
    Selection s = Select(record, 0.5f, 0, 0.125f, {0x02, 0.0f});
    EXPECT_EQ(0x03, s.mask);
    EXPECT_EQ(0.0f, s.fade);
    for (int step = 1; step <= 7; ++step)
    {
        s = Select(record, 0.5f, 0, 0.125f, s);
        EXPECT_EQ(0x03, s.mask) << step;
        EXPECT_NEAR(0.125f * float(step), s.fade, 1e-6f) << step;
    }
    s = Select(record, 0.5f, 0, 0.125f, s);
    EXPECT_EQ(0x01, s.mask);
    EXPECT_EQ(0.0f, s.fade);
    // Without a step nothing animates.
    EXPECT_EQ(0x01, Select(record, 0.5f, 0, 0.0f, {0x02, 0.0f}).mask);
}

TEST(LODGroupManagerTests, TheBothWaysModeFadesDownFromTheFinerLevel)
{
    const LODGroupRecord record = TwoLevels(0.0f, LODFadeMode(kLODFadeAnimatedBoth));
    ExpectCulls(record, 1.5f, 0.5f, {0x01, 0.0f}, {{0x03, 1.0f}, {0x03, 0.5f}, {0x02, 0.0f}});
    // Level 0 has no finer level: a first cull shows it plainly.
    const LODGroupRecord first = TwoLevels(LODFadeMode(kLODFadeAnimatedBoth), 0.0f);
    const Selection plain = Select(first, 0.5f, 0, 0.5f, {0x00, 0.0f});
    EXPECT_EQ(0x01, plain.mask);
    EXPECT_EQ(0.0f, plain.fade);
}

TEST(LODGroupManagerTests, AnAnimatedLastLevelFadesTheGroupOut)
{
    const LODGroupRecord record = TwoLevels(0.0f, LODFadeMode(kLODFadeAnimated));
    ExpectCulls(record, 3.0f, 0.5f, {0x02, 0.0f}, {{0x06, 1.0f}, {0x06, 0.5f}, {0x04, 0.0f}});
    // Without the animated mode, beyond the levels is simply culled.
    EXPECT_EQ(0x00, Select(TwoLevels(), 3.0f, 0, 0.5f, {0x02, 0.0f}).mask);
}

TEST(LODGroupManagerTests, AForcedMaskIsShownAsIs)
{
    LODGroupRecord record = TwoLevels(0.4f);
    record.forcedMask = 0x02;
    const Selection s = Select(record, 0.9f, 0, 0.0f, {0x01, 0.7f});
    EXPECT_EQ(0x02, s.mask);
    EXPECT_EQ(0.0f, s.fade);
}

TEST(LODGroupManagerTests, ThePerspectiveMetricScalesDistanceByTheFieldOfViewAndBias)
{
    // fov 60 at bias 1: scale 2 x tan(30 degrees) = 1.1547005.
    const struct
    {
        float bias;
        float distance;
        uint8_t mask;
    } cases[] = {
        {1.0f, 0.8f, 0x01},  // 0.924
        {1.0f, 0.9f, 0x02},  // 1.039
        {2.0f, 0.9f, 0x01},  // 0.520: a larger bias keeps finer levels farther
        {1.0f, 1.8f, 0x00},  // 2.078
    };
    for (const auto& c : cases)
    {
        LODGroupManager manager;
        manager.SetLODBias(c.bias);
        const int group = manager.AddGroup(TwoLevels());
        LODCameraParams params;
        params.fieldOfView = 60.0f;
        params.position = Vector3f(0.0f, 0.0f, -c.distance);
        const CullingLODData data = manager.UpdateCamera(params, kCamera, 1.0, 0.0f);
        ASSERT_EQ(2, data.groupCount);
        EXPECT_EQ(c.mask, data.visibleMasks[group]) << c.bias << " " << c.distance;
    }
}

TEST(LODGroupManagerTests, ASecondCullWithinAMillisecondKeepsTheFirstResult)
{
    LODGroupManager manager;
    const int group = manager.AddGroup(TwoLevels());
    EXPECT_EQ(0x01, manager.UpdateCamera(OrthographicWithMetric(0.5f), kCamera, 10.0, 0.0f).visibleMasks[group]);
    EXPECT_EQ(0x01, manager.UpdateCamera(OrthographicWithMetric(1.5f), kCamera, 10.0005, 0.0f).visibleMasks[group]);
    EXPECT_EQ(0x02, manager.UpdateCamera(OrthographicWithMetric(1.5f), kCamera, 10.002, 0.0f).visibleMasks[group]);
}

TEST(LODGroupManagerTests, AGroupAddedAfterACullIsCoveredAtOnceAndChosenAtTheNextRefresh)
{
    LODGroupManager manager;
    manager.AddGroup(TwoLevels());
    manager.UpdateCamera(OrthographicWithMetric(0.5f), kCamera, 1.0, 0.0f);
    const int added = manager.AddGroup(TwoLevels());
    // Within the refresh interval: the arrays already reach the new group,
    // which shows nothing yet.
    CullingLODData data = manager.UpdateCamera(OrthographicWithMetric(0.5f), kCamera, 1.0001, 0.0f);
    ASSERT_EQ(3, data.groupCount);
    EXPECT_EQ(0x00, data.visibleMasks[added]);
    EXPECT_EQ(0.0f, data.fades[added]);
    data = manager.UpdateCamera(OrthographicWithMetric(0.5f), kCamera, 1.01, 0.0f);
    EXPECT_EQ(0x01, data.visibleMasks[added]);

    // The culling's mask test reads the new group's entry.
    TestRenderer renderer;
    SceneNode node{};
    node.renderer = &renderer;
    node.lodGroupIndex = int16_t(added);
    node.lodMask = 0x01;
    SceneCullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.lodData = data;
    EXPECT_TRUE(IsLayerAndLODVisible(parameters, node));
    node.lodMask = 0x02;
    EXPECT_FALSE(IsLayerAndLODVisible(parameters, node));
}

TEST(LODGroupManagerTests, NodeFadesOfATwoLevelFadeStayOffZeroHalfAndOne)
{
    const float fades[] = {0.0f, 0.5f, 1.0f, 0.49995f, 0.50004f, 0.00001f, 0.99999f};
    const uint8_t masks[] = {0, 0x03};
    for (float f : fades)
    {
        const float stored[] = {0.0f, f};
        for (uint32_t nodeMask : {0x01u, 0x02u})
        {
            const float fade = LODGroupManager::GetNodeFade(1, nodeMask, masks, stored);
            EXPECT_GT(fade, 0.0f) << f;
            EXPECT_LT(fade, 1.0f) << f;
            EXPECT_NE(0.5f, fade) << f;
        }
    }
    // A node in both levels, or with no LOD mask, does not fade.
    const float stored[] = {0.0f, 0.3f};
    EXPECT_EQ(0.0f, LODGroupManager::GetNodeFade(1, 0x03, masks, stored));
    EXPECT_EQ(0.0f, LODGroupManager::GetNodeFade(1, 0x00, masks, stored));
}

TEST(LODGroupManagerTests, CamerasAreRemovedAndExpired)
{
    LODGroupManager manager;
    manager.UpdateCamera(OrthographicWithMetric(0.5f), 1, 1.0, 0.0f);
    manager.UpdateCamera(OrthographicWithMetric(0.5f), 2, 1.0, 0.0f);
    manager.UpdateCamera(OrthographicWithMetric(0.5f), 3, 1.4, 0.0f);
    manager.RemoveCamera(1);
    EXPECT_EQ(2u, manager.GetCameraCacheCount());
    manager.RemoveCamera(99);
    EXPECT_EQ(2u, manager.GetCameraCacheCount());
    // Camera 2 was last updated 0.6 s ago, more than the cross-fade duration.
    manager.ExpireCameraCaches(1.6);
    EXPECT_EQ(1u, manager.GetCameraCacheCount());
    manager.ExpireCameraCaches(2.0);
    EXPECT_EQ(0u, manager.GetCameraCacheCount());
}

TEST(LODGroupManagerTests, TheManagerListHoldsTheGlobalManagerFirst)
{
    dynamic_array<LODGroupManager*> list(kMemRenderer);
    LODGroupManager::FillManagerList(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&GetLODGroupManager(), list[0]);
}

TEST(LODGroupManagerTests, RenderersOfAGroupCarryItsIndexAndTheirLevelsToTheScene)
{
    Renderer::UpdateRenderersInUpdateList(true);
    Kemra::GameObject* near = CreateGameObject("Near", "Transform", "MeshRenderer");
    Kemra::GameObject* both = CreateGameObject("Both", "Transform", "MeshRenderer");
    MeshRenderer* nearRenderer = near->QueryComponent<MeshRenderer>();
    MeshRenderer* bothRenderer = both->QueryComponent<MeshRenderer>();
    Renderer::UpdateRenderersInUpdateList(true);

    LODGroupManager manager;
    const int group = manager.AddGroup(TwoLevels());
    Renderer* level0[] = {nearRenderer, bothRenderer};
    Renderer* level1[] = {bothRenderer};
    manager.SetGroupRenderers(group, 0, level0, 2);
    manager.SetGroupRenderers(group, 1, level1, 1);
    const SceneNode& nearNode = GetCullingScene().GetNodes()[nearRenderer->GetSceneHandle()];
    const SceneNode& bothNode = GetCullingScene().GetNodes()[bothRenderer->GetSceneHandle()];
    EXPECT_EQ(group, nearNode.lodGroupIndex);
    EXPECT_EQ(0x01, nearNode.lodMask);
    EXPECT_EQ(0x03, bothNode.lodMask);

    // Dropped from level 0, the first renderer leaves the group.
    manager.SetGroupRenderers(group, 0, level1, 1);
    EXPECT_EQ(0, GetCullingScene().GetNodes()[nearRenderer->GetSceneHandle()].lodGroupIndex);
    EXPECT_EQ(0, GetCullingScene().GetNodes()[nearRenderer->GetSceneHandle()].lodMask);

    // A destroyed renderer is skipped when the group goes.
    DestroyObjectImmediate(near, false);
    manager.RemoveGroup(group);
    EXPECT_EQ(0, bothRenderer->GetLODGroupIndex());
    EXPECT_EQ(0u, bothRenderer->GetLODMask());
    EXPECT_EQ(0, GetCullingScene().GetNodes()[bothRenderer->GetSceneHandle()].lodMask);
    // The freed index is used again.
    EXPECT_EQ(group, manager.AddGroup(TwoLevels()));
    DestroyObjectImmediate(both, false);
}

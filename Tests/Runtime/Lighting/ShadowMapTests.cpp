/*
 * Tests the shadow-map code from small calculations up to whole preparations: map size and memory
 * budget, fades, keywords, draw sorting, light matrices, caster culling, the camera's map cache
 * and drawing into the map. The matrix tests build a job header by hand; the preparation tests
 * build a scene with one light, cull its casters in jobs and let PrepareShadowMaps make the
 * header. Expected values are mostly rows of numbers or a plain loop over the same input. Tests
 * that change the device caps, managers, job system or texture pool put them back at their end, as
 * these are shared by the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ParallelIntroSort.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Frustum.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/Camera/TestRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// A camera at `position` looking along +z (the view space looks down -z).
ShadowCullData MakeCullData(const Vector3f& position, float fov, float aspect, float nearPlane, float farPlane,
    float shadowDistance)
{
    ShadowCullData data;
    Matrix4x4f flip, translate, projection;
    // Mirrors z because the projection expects points in front at negative z. With the camera at z
    // -5, a point at z 5 becomes 10 after the translation and -10 after the flip, so it is in
    // front.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    translate.SetTranslate(-position);
    projection.SetPerspective(fov, aspect, nearPlane, farPlane);
    data.cameraWorldToClip = projection * flip * translate;
    data.shadowCullWorldToClip = data.cameraWorldToClip;
    Matrix4x4f::InvertFull(data.shadowCullWorldToClip, data.shadowCullClipToWorld);
    data.position = position;
    data.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    data.nearPlane = nearPlane;
    data.farPlane = farPlane;
    data.shadowDistance = shadowDistance;
    data.shadowDistanceRatio = shadowDistance / farPlane;
    data.fieldOfView = fov;
    data.aspect = aspect;
    data.viewWidth = 1024.0f;
    data.viewHeight = 768.0f;
    // Runs last because it works from the fields filled in above. A test that changes one of these
    // fields afterwards keeps the planes of the original values.
    SetupShadowCullPlanes(data);
    return data;
}

// A directional light looking straight down with one caster above a
// receiver box, ready for the matrices.
struct DirectionalHeader
{
    ShadowMapJobHeader* header = new ShadowMapJobHeader();
    // The header keeps a pointer to this box, so a test may change it after construction and the
    // matrix calculation sees the new box. It also has to live as long as the header is in use.
    MinMaxAABB receivers{Vector3f(-10.0f, -0.1f, -10.0f), Vector3f(10.0f, 0.0f, 40.0f)};

    DirectionalHeader(int cascades, float shadowDistance, float nearPlane = 0.3f)
    {
        header->cullData = MakeCullData(Vector3f(0.0f, 0.5f, -5.0f), 60.0f, 4.0f / 3.0f, nearPlane, 100.0f,
            shadowDistance);
        header->receiverBounds = &receivers;
        header->lightType = kLightDirectional;
        // Right crossed with up gives the direction: (1, 0, 0) x (0, 0, 1) = (0, -1, 0). A test
        // that turns the light has to replace the three vectors together.
        header->lightDirection = Vector3f(0.0f, -1.0f, 0.0f);
        header->lightRight = Vector3f(1.0f, 0.0f, 0.0f);
        header->lightUp = Vector3f(0.0f, 0.0f, 1.0f);
        header->width = header->height = 1024;
        header->cascadeCount = cascades;
        // Split positions as fractions of the range from near plane to shadow distance. Four
        // cascades end at 1/15, 3/15, 7/15 and 15/15, so each is twice as long as the one before;
        // two end at 1/3 and 1. Entries past the last cascade grow by a factor of 1.01, which
        // keeps the list rising.
        const float fractions[3][5] = {{0.0f, 1.0f, 1.01f, 1.0201f, 1.030301f},
            {0.0f, 0.3333333f, 1.0f, 1.01f, 1.0201f}, {0.0f, 0.0666667f, 0.2f, 0.4666667f, 1.0f}};
        const int row = cascades == 4 ? 2 : cascades == 2 ? 1 : 0;
        std::copy(fractions[row], fractions[row] + 5, header->splitFractions);
        header->casterBounds = MinMaxAABB(Vector3f(-1.0f, 0.5f, 4.0f), Vector3f(1.0f, 1.5f, 6.0f));
        header->casters.push_back(ShadowCasterEntry{AABB(Vector3f(0, 1, 5), Vector3f(1, 0.5f, 1)), 0.0f, 0, 1u, 0, 1});
    }
    ~DirectionalHeader() { header->Release(); }
};

bool Finite(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

bool IsZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != 0.0f)
            return false;
    return true;
}

// The current quality level for one test, restored afterwards.
class ShadowQualityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(kQualitySettings);
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Resolution 3 keeps the full map size, so the sizes in the tests need no shift.
        // Projection 0 is the setting under which CalculateShadowSphere returns false; the sphere
        // test switches it to 1.
        QualitySetting level;
        level.shadows = 1;
        level.shadowResolution = 3;
        level.shadowDistance = 40.0f;
        level.shadowProjection = 0;
        m_Quality->SetLevels({level});
        SetManagerInContext(kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        SetManagerInContext(kQualitySettings, m_Previous);
        DeleteObject(m_Quality);
    }
    QualitySetting& Level() { return const_cast<QualitySetting&>(m_Quality->GetLevels()[0]); }

    Object* m_Previous = nullptr;
    QualitySettings* m_Quality = nullptr;
};
}

TEST(ShadowMapSize, SizesOnA1024By768ViewWith1024MBAsRows)
{
    struct Row
    {
        int type;
        int shift;
        float rect;
        int size;
    };
    // The shift halves the size that many times: 4096 becomes 512 at shift 3, and it does so for a
    // rect of 1 as well as 0. The spot light with a rect of 0.001 still gets 16 texels, and type 3
    // gets 128.
    const Row rows[] = {
        {kLightDirectional, 0, 1.0f, 4096}, {kLightSpot, 0, 0.5f, 1024}, {kLightPoint, 0, 0.5f, 512},
        // Resolution 0 divides by 8; the smallest sizes stay.
        {kLightDirectional, 3, 1.0f, 512}, {kLightSpot, 3, 0.001f, 16}, {kLightDirectional, 3, 0.0f, 512},
        {3, 0, 1.0f, 128},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.size, CalculateShadowMapSize(row.type, row.shift, 1024.0f, 1024.0f, 768.0f, row.rect, row.rect,
                                16384, 16384))
            << row.type << " " << row.shift;
    // Under 480 MB the limits are the smaller ones.
    EXPECT_EQ(2048, CalculateShadowMapSize(kLightDirectional, 0, 256.0f, 1024.0f, 768.0f, 1, 1, 16384, 16384));
    EXPECT_EQ(256, CalculateShadowMapSize(kLightPoint, 0, 1024.0f, 1024.0f, 768.0f, 1, 1, 16384, 256));
}

TEST(ShadowMapSize, ResolutionShiftsAsRowsWithOutOfRangeLightValues)
{
    // (light resolution, quality resolution, shift): -1 follows the level,
    // 3 keeps the size, 0 divides by 8, 7 counts as 3, -5 as the level's.
    const int rows[][3] = {{-1, 3, 0}, {-1, 1, 2}, {3, 0, 0}, {0, 3, 3}, {7, 0, 0}, {-5, 1, 2}, {-5, 9, 0}};
    // Traced: -5 counts as -1 and follows the level, and a level of 9 counts as 3, so (-5, 9)
    // shifts by 3 - 3 = 0; (-1, 1) shifts by 3 - 1 = 2, a quarter of the side length.
    for (const auto& row : rows)
        EXPECT_EQ(row[2], ShadowResolutionShift(row[0], row[1])) << row[0] << " " << row[1];
    EXPECT_EQ(4096, CalculateShadowMapSize(kLightDirectional, ShadowResolutionShift(7, 0), 1024.0f, 1024.0f, 768.0f,
                        1, 1, 16384, 16384));
    EXPECT_EQ(1, NextPowerOfTwo(0));
    EXPECT_EQ(1024, NextPowerOfTwo(1000));
    EXPECT_EQ(1024, NextPowerOfTwo(1024));
}

TEST(ShadowMapSize, UsedVideoMemoryHalvesTheDirectionalMap)
{
    // Native shadow maps keep depth alone: 2 bytes a texel.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedNative = caps.hasNativeShadowMap;
    caps.hasNativeShadowMap = true;
    const int64_t used = int64_t(960) * 1024 * 1024;
    // 1024 MB less 960 MB leaves 64 MB or 65536 KB, and three tenths of that, rounded down, is
    // 19660 KB. A 4096 map at 2 bytes a texel needs 32768 KB and is halved once; 2048 needs 8192
    // KB and fits.
    EXPECT_EQ(19660, ShadowMapBudgetKB(1024.0f, used));
    int width = 4096, height = 4096;
    FitShadowMapToBudget(width, height, kRTFormatShadowMap, false, 1024.0f, used);
    EXPECT_EQ(2048, width);
    EXPECT_EQ(2048, height);
    width = height = 4096;
    FitShadowMapToBudget(width, height, kRTFormatShadowMap, false, 1024.0f, 0);
    EXPECT_EQ(4096, width);
    // Nothing left: halving stops once a side was below 10.
    width = height = 64;
    FitShadowMapToBudget(width, height, kRTFormatShadowMap, false, 1.0f, int64_t(2) * 1024 * 1024);
    // The sides go 64, 32, 16, 8, 4: at 8 the last halving is still made. PrepareShadowMaps gives
    // no header for a map this small.
    EXPECT_LE(width, 4);
    caps.hasNativeShadowMap = savedNative;
}

TEST(ShadowFade, FadeVectorsAsRows)
{
    struct Row
    {
        float far, strength, distance, fade;
        Vector4f expected;
    };
    // x is 1 - strength. In the last row y is 100 / 40 = 2.5, z is 1 / (40 - 32) = 0.125 and w is
    // -32 x 0.125 = -4, the fade starting at 80 % of its distance. A fade distance of 0 means no
    // fade, with or without a shadow distance: y is infinite and depth x z + w stays 1.
    const Row rows[] = {
        {100.0f, 0.8f, 0.0f, 0.0f, Vector4f(0.2f, kInf, 0.0f, 1.0f)},
        {100.0f, 0.7f, 40.0f, 0.0f, Vector4f(0.3f, kInf, 0.0f, 1.0f)},
        {100.0f, 0.8f, 40.0f, 40.0f, Vector4f(0.2f, 2.5f, 0.125f, -4.0f)},
    };
    for (const Row& row : rows)
    {
        Vector4f fade;
        CalculateShadowFadeParams(row.far, row.strength, row.distance, row.fade, fade);
        EXPECT_NEAR(row.expected.x, fade.x, 1e-6f);
        // Compared exactly, because infinity equals itself, while the difference of two infinities
        // is NaN and would fail a tolerance check.
        EXPECT_EQ(row.expected.y, fade.y);
        EXPECT_NEAR(row.expected.z, fade.z, 1e-6f);
        EXPECT_NEAR(row.expected.w, fade.w, 1e-5f);
    }
    // The fade runs from 0 at the start (32) to 1 at the fade distance.
    Vector4f fade;
    CalculateShadowFadeParams(100.0f, 1.0f, 40.0f, 40.0f, fade);
    EXPECT_NEAR(0.0f, 32.0f * fade.z + fade.w, 1e-5f);
    EXPECT_NEAR(1.0f, 40.0f * fade.z + fade.w, 1e-5f);
}

TEST(ShadowKeywords, SoftNeedsSoftAllowedAndNativeNeedsTheDevice)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedNative = caps.hasNativeShadowMap;
    ShaderPassContext context;
    const auto on = [&](int bit) { return context.keywords.IsEnabled(bit); };
    for (bool native : {false, true})
    {
        caps.hasNativeShadowMap = native;
        for (int type : {kLightSpot, kLightDirectional, kLightPoint})
        {
            ResetLightKeywords(context);
            // Type 2 asks for soft shadows and the last argument says whether they are allowed, so
            // this light gets the hard variant. The two later calls use the same context and show
            // that the soft keyword is set and then cleared again.
            SetupLightShadowKeywords(context, type, 2, false, false);
            EXPECT_FALSE(on(kKeywordShadowsSoft));
            EXPECT_FALSE(on(kKeywordShadowsOff));
            EXPECT_EQ(type == kLightPoint, on(kKeywordShadowsCube));
            EXPECT_EQ(type != kLightPoint, on(kKeywordShadowsDepth));
            EXPECT_EQ(native && type != kLightPoint, on(kKeywordShadowsNative));
            SetupLightShadowKeywords(context, type, 2, false, true);
            EXPECT_TRUE(on(kKeywordShadowsSoft));
            SetupLightShadowKeywords(context, type, 1, false, true);
            EXPECT_FALSE(on(kKeywordShadowsSoft));
        }
        // Screen space: SCREEN, then NATIVE only with native maps.
        SetupLightShadowKeywords(context, kLightDirectional, 1, true, true);
        EXPECT_TRUE(on(kKeywordShadowsScreen));
        EXPECT_FALSE(on(kKeywordShadowsDepth));
        EXPECT_EQ(native, on(kKeywordShadowsNative));
    }
    caps.hasNativeShadowMap = savedNative;
    ResetLightKeywords(context);
    EXPECT_TRUE(on(kKeywordShadowsOff));
    // Runs through the shadow keywords by number, so it relies on their constants following one
    // another from the depth keyword to the single-cascade one. The off keyword is checked on its
    // own.
    for (int bit = kKeywordShadowsDepth; bit <= kKeywordShadowsSingleCascade; ++bit)
        EXPECT_FALSE(on(bit)) << bit;
}

TEST(ShadowKeywords, FourCascadesClearTheSingleCascadeKeywordAndOneSetsIt)
{
    ShaderPassContext context;
    Matrix4x4f matrices[4];
    for (Matrix4x4f& m : matrices)
        m.SetIdentity();
    // Half the scale makes the second matrix's axis length 0.5, so its entry in the cascade scales
    // is about 1 / 0.5 = 2; the other matrices stay identity and give 1.
    matrices[1].SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    const float splits[5] = {0.3f, 2.0f, 6.0f, 15.0f, 40.0f};
    const Vector4f spheres[4] = {Vector4f(0, 0, 1, 4), Vector4f(0, 0, 2, 9), Vector4f(0, 0, 3, 16), Vector4f(0, 0, 4, 25)};
    SetupCascadeShadowValues(matrices, 1, splits, spheres, context);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordShadowsSingleCascade));
    SetupCascadeShadowValues(matrices, 4, splits, spheres, context);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // The five split distances are read twice, shifted by one: entries 0 to 3 are the near ends
    // and 1 to 4 the far ends. The squared radii are the spheres' w values as passed in.
    lightingtests::ExpectVector(Vector4f(0.3f, 2.0f, 6.0f, 15.0f), lightingtests::BuiltinVector("_LightSplitsNear"));
    lightingtests::ExpectVector(Vector4f(2.0f, 6.0f, 15.0f, 40.0f), lightingtests::BuiltinVector("_LightSplitsFar"));
    lightingtests::ExpectVector(Vector4f(4, 9, 16, 25), lightingtests::BuiltinVector("kemra_ShadowSplitSqRadii"));
    // (1, L0/L1, L0/L2, L0/L3) with each length + 0.000001.
    lightingtests::ExpectVector(Vector4f(1.0f, 1.000001f / 0.500001f, 1.0f, 1.0f),
        lightingtests::BuiltinVector("kemra_ShadowCascadeScales"), 1e-5f);
}

TEST(ShadowCasterPlanes, NeverMoreThanTenAndAViewCentreCasterIsKept)
{
    std::mt19937 random(128);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const ShadowCullData cull = MakeCullData(Vector3f(0, 2, 0), 60.0f, 1.5f, 0.3f, 100.0f, 30.0f);
    const bool skip[6] = {};
    int most = 0;
    for (int i = 0; i < 500; ++i)
    {
        const int type = i % 3 == 0 ? kLightDirectional : i % 3 == 1 ? kLightPoint : kLightSpot;
        Vector3f v(unit(random), unit(random), unit(random));
        // A directional light is given by its direction, the others by a position up to 40 units
        // off on each axis. The lower bound on the length guards against dividing by the length of
        // a vector close to zero.
        if (type == kLightDirectional)
            v = v / std::max(Magnitude(v), 1e-3f);
        else
            v = v * 40.0f;
        Plane planes[10];
        const int count = CalculateShadowCasterCullingPlanes(false, cull.shadowCullPlanes, cull.shadowCullClipToWorld,
            cull.position, 1.0f, cull.shadowDistanceRatio, type, v, planes, skip);
        ASSERT_LE(count, 10);
        most = std::max(most, count);
        // A caster in the middle of the shadowed view always survives.
        const AABB inView(Vector3f(0, 2, 10), Vector3f(0.5f, 0.5f, 0.5f));
        for (int p = 0; p < count; ++p)
            EXPECT_GE(planes[p].GetDistanceToPoint(inView.m_Center) + 1e-3f, 0.0f) << type << " " << p << " of " << count;
    }
    // Zero planes would pass the loop above without a single check, so some light has to have
    // produced at least five.
    EXPECT_GE(most, 5);
}

TEST(ShadowDrawSort, ItemsSortByShaderThenDepthAndDepthKeysAreFinite)
{
    // A caster centred on the camera (w 0), behind it or at NaN sorts with key 0.
    const ShadowCullData cull = MakeCullData(Vector3f(0, 0, 0), 60.0f, 1.0f, 0.3f, 100.0f, 40.0f);
    EXPECT_EQ(0u, ShadowCasterDepthKey(cull.shadowCullWorldToClip, Vector3f(0, 0, 0)));
    EXPECT_EQ(0u, ShadowCasterDepthKey(cull.shadowCullWorldToClip, Vector3f(0, 0, -5)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(0u, ShadowCasterDepthKey(cull.shadowCullWorldToClip, Vector3f(nan, 0, 5)));
    // Keys grow with distance and are 14 bits wide. A point far past the far plane takes the
    // largest key, 0x3FFF, instead of running over into other bits.
    const uint32_t near = ShadowCasterDepthKey(cull.shadowCullWorldToClip, Vector3f(0, 0, 2));
    const uint32_t far = ShadowCasterDepthKey(cull.shadowCullWorldToClip, Vector3f(0, 0, 50));
    EXPECT_GT(near, 0u);
    EXPECT_LT(near, far);
    EXPECT_LE(far, 0x3FFFu);
    EXPECT_EQ(0x3FFFu, ShadowCasterDepthKey(cull.shadowCullWorldToClip, Vector3f(0, 0, 1e6f)));

    std::mt19937 random(7);
    std::vector<ShadowDrawItem> items(50000);
    // Word 0 is the depth key, word 1 the shader, word 2 the item's own number. With 40 shader
    // values over 50000 items many share a shader, so the depth order within a shader is tested
    // too.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = ShadowDrawItem{{uint32_t(random() & 0x3FFFu), uint32_t(random() % 40u), uint32_t(i), 0u}};
    std::vector<ShadowDrawItem> expected = items;
    std::stable_sort(expected.begin(), expected.end(), ShadowDrawItemLess);
    // Starts worker threads only when none run yet, and stops just those it started, so the test
    // works alone and in a process whose job system is already up.
    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(3);
    SortShadowDrawItems(items.data(), items.size());
    if (started)
        DestroyJobSystem();
    // Compares the two key words but not the item number, since items with equal keys may come out
    // of the parallel sort in a different order.
    for (size_t i = 0; i < items.size(); ++i)
    {
        ASSERT_EQ(expected[i].words[1], items[i].words[1]) << i;
        ASSERT_EQ(expected[i].words[0], items[i].words[0]) << i;
    }
    // Job slots clamp(floor(log2 n) - 5, 0, 4).
    EXPECT_EQ(0, ParallelSortJobBudget(31));
    // 64 gives 6 - 5 = 1 slot and 4096 gives 12 - 5 = 7, cut to 4; 31 gives 4 - 5, raised to 0.
    // The 50000 items above reach the limit of 4 as well.
    EXPECT_EQ(1, ParallelSortJobBudget(64));
    EXPECT_EQ(4, ParallelSortJobBudget(4096));
}

TEST(ShadowLightMatrices, PointFacesLookAlongTheirRowsWithNearAndFarFromTheRange)
{
    ShadowMapJobHeader* header = new ShadowMapJobHeader();
    header->lightType = kLightPoint;
    header->lightRange = 5.0f;
    header->nearPlaneSetting = 0.01f;
    header->lightPosition = Vector3f(2, 4, 0);
    CalculateLightMatrices(*header);
    const Vector3f expected[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0),
        Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(expected[face], header->cubeDirections[face]) << face;
        // A point one unit along the face's direction sits on the view's -z axis.
        const Vector3f view = header->cubeViews[face].MultiplyPoint3(header->lightPosition + expected[face]);
        EXPECT_NEAR(0.0f, view.x, 1e-5f);
        EXPECT_NEAR(0.0f, view.y, 1e-5f);
        EXPECT_NEAR(-1.0f, view.z, 1e-5f);
        // Solve the projection's depth terms for near and far.
        const Matrix4x4f& p = header->cubeProjections[face];
        const float a = p.Get(2, 2), b = p.Get(2, 3);
        // With a = -(f + n) / (f - n) and b = -2fn / (f - n), b / (a - 1) is n and b / (a + 1) is
        // f. For a range of 5 the near plane is 0.05, above the setting of 0.01, and the far plane
        // is the range plus the near plane.
        EXPECT_NEAR(0.05f, b / (a - 1.0f), 1e-5f);
        EXPECT_NEAR(5.05f, b / (a + 1.0f), 1e-4f);
    }
    header->Release();
}

TEST(ShadowLightMatrices, FourCascadesGrowByTenTexelsAndOneDoesNot)
{
    float width = 8.0f, height = 4.0f;
    GrowCascadeExtents(width, height, 512, 256, 1);
    EXPECT_EQ(8.0f, width);
    EXPECT_EQ(4.0f, height);
    GrowCascadeExtents(width, height, 512, 256, 4);
    // Ten texels of the grown size: 8 + 10 x 8 / 512, 4 + 10 x 4 / 256.
    EXPECT_FLOAT_EQ(8.0f + 80.0f / 512.0f, width);
    EXPECT_FLOAT_EQ(4.0f + 40.0f / 256.0f, height);

    DirectionalHeader one(1, 40.0f), four(4, 40.0f);
    CalculateLightMatrices(*one.header);
    CalculateLightMatrices(*four.header);
    ASSERT_TRUE(one.header->cascades[0].enabled);
    // One cascade: the ortho width is the receiver points' extent along right.
    const ShadowCascadeInfo& single = one.header->cascades[0];
    // An orthographic projection scales x by 2 / width, so the width is read back from its first
    // entry. It has to equal texel size times tile width, or snapping to texels would not match
    // the map.
    const float singleWidth = 2.0f / single.projectionMatrix.Get(0, 0);
    EXPECT_NEAR(singleWidth, single.texelSizeX * float(one.header->tileWidth), 1e-3f);
    EXPECT_EQ(2, four.header->cascadeColumns);
    EXPECT_EQ(2, four.header->cascadeRows);
    EXPECT_EQ(512, four.header->tileWidth);
    for (int k = 0; k < 4; ++k)
    {
        const ShadowCascadeInfo& cascade = four.header->cascades[k];
        ASSERT_TRUE(cascade.enabled) << k;
        // The projection spans the tile's texels.
        const float projected = 2.0f / cascade.projectionMatrix.Get(0, 0);
        EXPECT_NEAR(projected, cascade.texelSizeX * 512.0f, 1e-3f);
        EXPECT_TRUE(Finite(four.header->worldToShadow[k])) << k;
        EXPECT_FALSE(IsZero(four.header->worldToShadow[k])) << k;
    }
    // Each cascade's tile matrix keeps its map in its own quarter.
    for (int k = 0; k < 4; ++k)
    {
        const ShadowCascadeInfo& cascade = four.header->cascades[k];
        const Matrix4x4f& m = four.header->worldToShadow[k];
        const int column = k % 2, row = k / 2;
        // The tile matrix halves the cascade's own matrix and shifts it by half a map for each
        // column and row. Cascade 3 has column 1 and row 1, so what was 0 to 1 becomes 0.5 to 1 on
        // both axes.
        EXPECT_NEAR(0.5f * cascade.shadowMatrix.Get(0, 0), m.Get(0, 0), 1e-6f) << k;
        EXPECT_NEAR(0.5f * cascade.shadowMatrix.Get(0, 3) + 0.5f * float(column), m.Get(0, 3), 1e-5f) << k;
        EXPECT_NEAR(0.5f * cascade.shadowMatrix.Get(1, 3) + 0.5f * float(row), m.Get(1, 3), 1e-5f) << k;
    }
}

TEST(ShadowLightMatrices, AShadowDistanceNotPastTheNearPlaneDisablesEveryCascade)
{
    DirectionalHeader header(1, 0.2f, 0.3f);
    CalculateLightMatrices(*header.header);
    EXPECT_FALSE(header.header->cascades[0].enabled);
    // Checks the four slots even though the light has one cascade: unfilled slots take the first
    // enabled cascade's matrix, and here there is none to copy.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsZero(header.header->worldToShadow[i])) << i;
}

TEST(ShadowLightMatrices, WithoutCastersEveryCascadeIsDisabledAndTheMatricesStayZero)
{
    DirectionalHeader header(4, 40.0f);
    // List and bounds are kept apart in the header and the constructor filled both, so both have
    // to be emptied.
    header.header->casters.clear();
    header.header->casterBounds = MinMaxAABB();
    CalculateLightMatrices(*header.header);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(header.header->cascades[k].enabled) << k;
        EXPECT_TRUE(IsZero(header.header->worldToShadow[k])) << k;
    }
}

TEST(ShadowCasterCulling, ACasterInsideOneCascadeOnlyLandsInThatCascade)
{
    DirectionalHeader four(4, 40.0f);
    CalculateLightMatrices(*four.header);
    // The camera at z -5 looks along +z: cascade 2 covers view depths
    // 0.3 + 39.7 x (0.2 to 0.4666667), about 8.2 to 18.8.
    const float nearDepth = four.header->cascades[2].nearDepth, farDepth = four.header->cascades[2].farDepth;
    ASSERT_NEAR(0.3f + 39.7f * 0.2f, nearDepth, 0.01f);
    ASSERT_NEAR(0.3f + 39.7f * 0.4666667f, farDepth, 0.01f);
    // The new caster's depth is the middle of the cascade, (8.24 + 18.83) / 2 = 13.53, or world z
    // 8.53, with half sizes of 0.2, so it stays well clear of both ends. Its mask starts at 0 and
    // must come back as bit 2 alone.
    four.header->casters.clear();
    four.header->casters.push_back(
        ShadowCasterEntry{AABB(Vector3f(0.0f, 0.5f, -5.0f + 0.5f * (nearDepth + farDepth)), Vector3f(0.2f, 0.2f, 0.2f)),
            0.0f, 0, 0u, 0, 1});
    CullCastersPerCascade(*four.header);
    EXPECT_EQ(1u << 2, four.header->casters[0].cascadeMask);
}

TEST(ShadowLightMatrices, UnfilledSlotsTakeTheFirstEnabledCascade)
{
    DirectionalHeader two(2, 40.0f);
    two.header->height = 512;
    CalculateLightMatrices(*two.header);
    ASSERT_TRUE(two.header->cascades[0].enabled);
    ASSERT_TRUE(two.header->cascades[1].enabled);
    for (int slot : {2, 3})
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(two.header->worldToShadow[0][i], two.header->worldToShadow[slot][i]) << slot;
}

TEST(ShadowLightMatrices, AReceiverBoxFlatAlongTheLightGivesFiniteMatrices)
{
    DirectionalHeader header(1, 40.0f);
    // The light looks along x: a box without depth in y is flat in the light's up axis.
    header.header->lightDirection = Vector3f(1.0f, 0.0f, 0.0f);
    header.header->lightRight = Vector3f(0.0f, 0.0f, -1.0f);
    header.header->lightUp = Vector3f(0.0f, 1.0f, 0.0f);
    header.receivers = MinMaxAABB(Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 30.0f));
    CalculateLightMatrices(*header.header);
    // The cascade stays usable: its snapping skips the axis without texels.
    EXPECT_TRUE(header.header->cascades[0].enabled);
    EXPECT_FALSE(IsZero(header.header->worldToShadow[0]));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Finite(header.header->worldToShadow[i])) << i;
    EXPECT_TRUE(Finite(header.header->cascades[0].viewMatrix));
    EXPECT_TRUE(Finite(header.header->cascades[0].projectionMatrix));
}

TEST_F(ShadowQualityTest, TheStableFitSphereAndItsOffset)
{
    // The offset is the share of the shadow distance by which the centre lies ahead of the camera.
    // At 60 degrees it is 0.4 x (1 - 1/3) = 0.2667, and past 180 degrees it is held at 0 rather
    // than turning negative.
    EXPECT_FLOAT_EQ(0.4f, CalculateShadowSphereOffset(true, 60.0f));
    EXPECT_FLOAT_EQ(0.4f * (1.0f - 60.0f / 180.0f), CalculateShadowSphereOffset(false, 60.0f));
    EXPECT_FLOAT_EQ(0.0f, CalculateShadowSphereOffset(false, 200.0f));
    ShadowCullData data = MakeCullData(Vector3f(0, 0, 0), 60.0f, 1.0f, 0.3f, 100.0f, 40.0f);
    Vector3f centre;
    float radius = 0.0f;
    EXPECT_FALSE(CalculateShadowSphere(data, centre, radius));
    Level().shadowProjection = 1;
    ASSERT_TRUE(CalculateShadowSphere(data, centre, radius));
    const float f = CalculateShadowSphereOffset(false, 60.0f);
    // 40 x 0.2667 puts the centre at 10.67 and 40 x 0.7333 gives a radius of 29.33. Together they
    // make 40, so the sphere just reaches the shadow distance.
    EXPECT_NEAR(40.0f * f, centre.z, 1e-4f);
    EXPECT_NEAR(40.0f * (1.0f - f), radius, 1e-4f);
}

// A camera's main-thread clean-up returns its maps; the batch-delete thread
// frees the emptied cache later, while the engine's clean-up may be
// destroying the pool: the free leaves the pool alone (ThreadSanitizer
// reports the two otherwise).
TEST(CameraShadowMapCache, AnEmptiedCacheIsFreedOnAnotherThreadWhileThePoolGoes)
{
    const bool hadPool = TemporaryRenderTexturePool::Get() != nullptr;
    for (int round = 0; round < 50; ++round)
    {
        if (TemporaryRenderTexturePool::Get() == nullptr)
            TemporaryRenderTexturePool::Create();
        CameraShadowMapCache* cache = CameraShadowMapCache::Create();
        // Empties the cache while the pool still exists. After this the other thread has no maps
        // to give back and may run alongside the pool's destruction.
        cache->ReleaseAll();
        std::thread freeing([cache] { CameraShadowMapCache::Destroy(cache); });
        TemporaryRenderTexturePool::Destroy();
        freeing.join();
    }
    EXPECT_EQ(TemporaryRenderTexturePool::Get(), nullptr);
    if (hadPool)
        TemporaryRenderTexturePool::Create();
}

TEST(CameraShadowMapCache, ASecondStoreKeepsTheFirstAndReleaseAllReturnsEachMapOnce)
{
    const bool madePool = TemporaryRenderTexturePool::Get() == nullptr;
    if (madePool)
        TemporaryRenderTexturePool::Create();
    TemporaryRenderTexturePool& pool = *TemporaryRenderTexturePool::Get();
    const size_t inUse = pool.GetInUseCount();
    RenderTexture* a = pool.GetTexture(64, 64, 1, kRTFormatARGB32, 0, 1, 1);
    RenderTexture* b = pool.GetTexture(32, 32, 1, kRTFormatARGB32, 0, 1, 1);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    CameraShadowMapCache* cache = CameraShadowMapCache::Create();
    CachedShadowMap first, second;
    first.shadowMap = a;
    first.cascadeCount = 2;
    second.shadowMap = b;
    EXPECT_TRUE(cache->Store(7, first));
    // A second map for the same light is refused, so it stays with the caller. Here it is then
    // stored under another key, which makes the cache hold two maps to give back: the count falls
    // from inUse + 2 to inUse.
    EXPECT_FALSE(cache->Store(7, second));
    EXPECT_TRUE(cache->Store(3, second));
    ASSERT_NE(nullptr, cache->Find(7));
    EXPECT_EQ(a, cache->Find(7)->shadowMap);
    EXPECT_EQ(2, cache->Find(7)->cascadeCount);
    EXPECT_EQ(nullptr, cache->Find(5));
    // Key order.
    EXPECT_EQ(3, cache->entries[0].lightInstanceID);
    EXPECT_EQ(inUse + 2, pool.GetInUseCount());
    cache->ReleaseAll();
    EXPECT_EQ(inUse, pool.GetInUseCount());
    EXPECT_EQ(nullptr, cache->Find(7));
    // A second call must not return the maps again, or the pool's count would fall below where it
    // started.
    cache->ReleaseAll();
    EXPECT_EQ(inUse, pool.GetInUseCount());
    CameraShadowMapCache::Destroy(cache);
    if (madePool)
    {
        pool.ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
}

TEST(ShadowCasterCulling, TheJobsSurvivorsEqualAPlainCullOf50000Boxes)
{
    TestRenderer casting(kRendererMesh, 0), silent(kRendererMesh, 0), hidden(kRendererMesh, 7);
    silent.SetCastShadows(0);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f), extent(0.1f, 2.0f);
    constexpr int kCount = 50000;
    std::vector<AABB> bounds(kCount);
    std::vector<SceneNode> nodes(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        // Squeezes the height to a fifth, so the boxes form a slab 120 units wide and 24 high
        // around the light and the camera rather than a cube.
        bounds[size_t(i)] = AABB(Vector3f(position(random), position(random) * 0.2f, position(random)),
            Vector3f(extent(random), extent(random), extent(random)));
        // Mixes in boxes the cull has to drop for reasons other than their place: a renderer that
        // casts no shadow and one on layer 7, which the light's mask leaves out below. Where both
        // would apply, as at 77, the silent one wins.
        TestRenderer* renderer = i % 7 == 0 ? &silent : i % 11 == 0 ? &hidden : &casting;
        nodes[size_t(i)] = SceneNode{renderer, renderer->GetLayer(), -1, 0, 0, 0, 0, 0, 0};
    }

    SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
    light->m_Type = kLightDirectional;
    light->m_CullingMask.m_Bits = ~(1u << 7);
    Quaternionf rotation = Quaternionf(0.408218f, 0.234570f, -0.109382f, 0.875426f);
    light->m_LocalToWorld.SetTR(Vector3f(0, 10, 0), rotation);
    Matrix4x4f::InvertGeneral3D(light->m_LocalToWorld, light->m_WorldToLocal);

    CullResults results;
    results.parameters.nodeSources[kStaticNodes] = CullingNodeArrays{bounds.data(), nodes.data(), kCount};
    results.shadowCullData = MakeCullData(Vector3f(0, 6, -30), 60.0f, 1.5f, 0.3f, 200.0f, 40.0f);
    results.hasShadowCullData = true;
    // The light record below keeps a pointer to its entry in this list, so the list must not grow
    // and move once that pointer is taken. Room for the entry is therefore made first.
    results.visibleLights.shadowedLights.reserve(1);
    VisibleLight record{};
    record.type = kLightDirectional;
    record.lightData = light;
    results.visibleLights.lights.push_back(record);
    ShadowedLight shadowed;
    results.visibleLights.shadowedLights.push_back(shadowed);
    results.visibleLights.lights[0].shadowedLight = &results.visibleLights.shadowedLights[0];

    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(3);
    ScheduleShadowCasterCulling(results);
    ShadowedLight& culled = results.visibleLights.shadowedLights[0];
    // Counts and indices may be read only after this fence, and the job system may go only after
    // it too.
    WaitForJobFence(culled.cullFence);
    if (started)
        DestroyJobSystem();

    // The plain loop: the same planes, the renderer's casting mode and the light's layers.
    const ShadowCullData& cull = results.shadowCullData;
    const bool skip[6] = {};
    Plane planes[10];
    // Takes its planes from the function the culling tests above cover, so this test compares the
    // filtering and the joining of the jobs' results, not the planes themselves.
    const int planeCount = CalculateShadowCasterCullingPlanes(false, cull.shadowCullPlanes, cull.shadowCullClipToWorld,
        cull.position, 1.0f, cull.shadowDistanceRatio, kLightDirectional, light->GetForwardAxis(), planes, skip);
    std::vector<int> expected;
    for (int i = 0; i < kCount; ++i)
        if (nodes[size_t(i)].renderer->GetCastShadows() != 0 && nodes[size_t(i)].layer != 7 &&
            IntersectAABBPlanes(bounds[size_t(i)], planes, planeCount))
            expected.push_back(i);
    // Shows that the cull does real work: more than a thousand boxes survive and more than half
    // are dropped. A cull keeping everything or nothing would not get past these checks.
    ASSERT_GT(expected.size(), 1000u);
    ASSERT_LT(expected.size(), size_t(kCount) / 2);
    ASSERT_EQ(expected.size(), size_t(culled.casterCounts[kStaticNodes]));
    // The order counts too: survivors come in rising node index although several jobs may have
    // found them.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), culled.casterIndices[kStaticNodes]));
    for (int source = 1; source < kNodeSourceCount; ++source)
        EXPECT_EQ(0, culled.casterCounts[source]);
}

namespace
{
// One shadowed light over twenty casting boxes around the origin, its
// casters culled, ready for the preparation (on the null device).
struct PreparedScene
{
    TestRenderer renderer{kRendererMesh, 0};
    // The cull results keep plain pointers into both lists, so after construction entries may be
    // changed in place but none added or removed.
    std::vector<AABB> bounds;
    std::vector<SceneNode> nodes;
    SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
    CullResults results;
    MinMaxAABB receivers{Vector3f(-10.0f, -0.1f, -10.0f), Vector3f(10.0f, 0.0f, 30.0f)};

    PreparedScene(int type, bool orthographic)
    {
        for (int i = 0; i < 20; ++i)
        {
            bounds.push_back(AABB(Vector3f(float(i % 5) - 2.0f, 0.5f, float(i / 5) * 2.0f), Vector3f(0.5f, 0.5f, 0.5f)));
            nodes.push_back(SceneNode{&renderer, 0, -1, 0, 0, 0, 0, 0, 0});
        }
        light->m_Type = type;
        light->m_Range = 20.0f;
        light->m_SpotAngle = 90.0f;
        light->m_Shadows.m_Type = 1;
        light->m_LocalToWorld.SetTR(Vector3f(0, 10, 0), Quaternionf(0.408218f, 0.234570f, -0.109382f, 0.875426f));
        Matrix4x4f::InvertGeneral3D(light->m_LocalToWorld, light->m_WorldToLocal);
        results.parameters.nodeSources[kStaticNodes] = CullingNodeArrays{bounds.data(), nodes.data(), 20};
        results.parameters.cullingMask = 0xFFFFFFFFu;
        results.shadowCullData = MakeCullData(Vector3f(0, 6, -8), 60.0f, 4.0f / 3.0f, 0.3f, 100.0f, 40.0f);
        // Just the flag changes; the planes were already built for the perspective view. The flag
        // is enough for PrepareShadowMaps to keep to one cascade.
        results.shadowCullData.orthographic = orthographic;
        results.hasShadowCullData = true;
        VisibleLight record{};
        record.type = type;
        record.lightData = light;
        results.visibleLights.lights.push_back(record);
        results.visibleLights.shadowedLights.reserve(1);
        results.visibleLights.shadowedLights.push_back(ShadowedLight());
        results.visibleLights.lights[0].shadowedLight = &results.visibleLights.shadowedLights[0];
        // Culling runs in the constructor, so the job system has to be up before a scene is made;
        // ShadowPreparationTest sees to that in SetUp.
        ScheduleShadowCasterCulling(results);
        WaitForJobFence(results.visibleLights.shadowedLights[0].cullFence);
    }
    // The visible light list holds the light's reference and drops it.
    ~PreparedScene() { results.visibleLights.Clear(); }
    // Waits for the preparation job, since the tests read the header straight away. A null result
    // means that there is nothing to prepare or that the device cannot hold the map; otherwise the
    // caller has to release the header.
    ShadowMapJobHeader* Prepare()
    {
        ShadowMapJobHeader* header = PrepareShadowMaps(results, results.visibleLights.lights[0], receivers);
        if (header != nullptr)
            WaitForJobFence(header->jobFence);
        return header;
    }
};

// The device's sizes for the rows: 1024 MB, native shadow maps, cube targets.
class ShadowPreparationTest : public ShadowQualityTest
{
protected:
    void SetUp() override
    {
        ShadowQualityTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.videoMemoryMB = 1024.0f;
        caps.maxRenderTextureSize = caps.maxCubeMapSize = 16384;
        caps.hasNativeShadowMap = true;
        caps.hasRenderToCubemap = true;
        caps.isGLES = true;
        caps.supportsRenderTextureFormat[0] = true;
        m_Graphics = static_cast<GraphicsSettings*>(
            CreateObjectFromClassID(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_PreviousGraphics = GetManagerPtrFromContext(kGraphicsSettings);
        SetManagerInContext(kGraphicsSettings, m_Graphics);
        m_Started = GetJobQueueThreadCount() == 0;
        if (m_Started)
            CreateJobSystem(2);
    }
    void TearDown() override
    {
        // Takes things down in reverse order: the worker threads stop before the managers a job
        // could read are swapped and deleted.
        if (m_Started)
            DestroyJobSystem();
        SetManagerInContext(kGraphicsSettings, m_PreviousGraphics);
        DeleteObject(m_Graphics);
        GetGraphicsCaps() = m_SavedCaps;
        ShadowQualityTest::TearDown();
    }
    void SetScreenSpaceShadows(bool on)
    {
        const_cast<PlatformShaderSettings&>(m_Graphics->GetPlatformShaderSettings()).useScreenSpaceShadows = on;
    }

    GraphicsCaps m_SavedCaps;
    GraphicsSettings* m_Graphics = nullptr;
    Object* m_PreviousGraphics = nullptr;
    bool m_Started = false;
};
}

TEST_F(ShadowPreparationTest, SizesCascadesAndSplitsAsRows)
{
    {
        // One cascade: the whole directional size, splits past it by 1.01.
        PreparedScene scene(kLightDirectional, false);
        ShadowMapJobHeader* header = scene.Prepare();
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(1, header->cascadeCount);
        EXPECT_EQ(4096, header->width);
        EXPECT_EQ(4096, header->height);
        EXPECT_EQ(kRTFormatShadowMap, header->format);
        EXPECT_FLOAT_EQ(0.3f, header->splitDistances[0]);
        EXPECT_FLOAT_EQ(40.0f, header->splitDistances[1]);
        EXPECT_FLOAT_EQ(40.0f * 1.01f, header->splitDistances[2]);
        EXPECT_FLOAT_EQ(40.0f * 1.01f * 1.01f, header->splitDistances[3]);
        header->Release();
    }
    SetScreenSpaceShadows(true);
    Level().shadowCascades = 2;
    {
        // Two cascades share the map by columns: half its height.
        PreparedScene scene(kLightDirectional, false);
        ShadowMapJobHeader* header = scene.Prepare();
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(2, header->cascadeCount);
        EXPECT_EQ(4096, header->width);
        EXPECT_EQ(2048, header->height);
        EXPECT_NEAR(0.3f + 39.7f * 0.33333334f, header->splitDistances[1], 1e-4f);
        header->Release();
    }
    Level().shadowCascades = 4;
    {
        PreparedScene scene(kLightDirectional, false);
        ShadowMapJobHeader* header = scene.Prepare();
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(4, header->cascadeCount);
        // Four cascades tile the whole map 2 x 2.
        EXPECT_EQ(4096, header->width);
        EXPECT_EQ(4096, header->height);
        // Entry 3 is where the third cascade ends and the fourth begins: 0.3 + 39.7 x 7 / 15 =
        // 18.83.
        EXPECT_NEAR(0.3f + 39.7f * 0.46666667f, header->splitDistances[3], 1e-4f);
        header->Release();
    }
    {
        // An orthographic camera keeps one cascade.
        PreparedScene scene(kLightDirectional, true);
        // The level still asks for four cascades here, so the single one comes from the camera's
        // flag alone.
        ShadowMapJobHeader* header = scene.Prepare();
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(1, header->cascadeCount);
        header->Release();
    }
}

TEST_F(ShadowPreparationTest, PointLightsNeedCubeTargetsAndTinyMapsAreRefused)
{
    {
        PreparedScene scene(kLightPoint, false);
        ShadowMapJobHeader* header = scene.Prepare();
        ASSERT_NE(nullptr, header);
        EXPECT_TRUE(header->cube);
        EXPECT_EQ(0, header->format);
        header->Release();
    }
    GetGraphicsCaps().hasRenderToCubemap = false;
    {
        PreparedScene scene(kLightPoint, false);
        EXPECT_EQ(nullptr, scene.Prepare());
    }
    {
        // No receivers: nothing to prepare.
        PreparedScene scene(kLightDirectional, false);
        // Changed after the scene has culled its casters, so the casters are there and just the
        // receivers are missing. Prepare passes the box as it is at the time of the call.
        scene.receivers = MinMaxAABB();
        EXPECT_EQ(nullptr, scene.Prepare());
    }
    {
        // A map the budget halves to 4 x 4 or less is not made (no whole
        // kilobyte of video memory).
        GetGraphicsCaps().videoMemoryMB = 0.0005f;
        PreparedScene scene(kLightDirectional, false);
        EXPECT_EQ(nullptr, scene.Prepare());
    }
}

// The map's sampling mode follows the light's shadow type, which the
// preparation job copies: it is chosen once that job is done, also when the
// job has not started by the time the map is made (both workers busy here).
TEST_F(ShadowPreparationTest, TheMapsSamplingModeWaitsForTheLightsShadowType)
{
    const bool madePool = TemporaryRenderTexturePool::Get() == nullptr;
    if (madePool)
        TemporaryRenderTexturePool::Create();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    // Without shadow samplers the two shadow types lead to different modes, which lets the test
    // tell whether the type was known when the mode was chosen.
    caps.hasShadowSamplers = false;
    caps.supportsRenderTextureFormat[kRTFormatShadowMap] = true;
    SetScreenSpaceShadows(false);
    for (int shadowType : {2, 1})
    {
        // The scene waits for its own culling job, so it is made before the workers are held.
        PreparedScene scene(kLightDirectional, false);
        scene.light->m_Shadows.m_Type = shadowType;
        struct Blocker
        {
            std::atomic<int> started{0};
            std::atomic<bool> release{false};
            JobFence fences[2];
        } blocker;
        auto hold = [](void* data) {
            Blocker& b = *static_cast<Blocker*>(data);
            ++b.started;
            while (!b.release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (JobFence& fence : blocker.fences)
            ScheduleJob(fence, hold, &blocker);
        // Goes on only when both holding jobs have started; otherwise a worker could pick up the
        // preparation at once and the test would pass without proving the wait.
        while (blocker.started < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Calls PrepareShadowMaps directly because the scene's Prepare waits for the job, which is
        // not to run while both workers are held.
        ShadowMapJobHeader* header = PrepareShadowMaps(scene.results, scene.results.visibleLights.lights[0], scene.receivers);
        ASSERT_NE(nullptr, header);
        // Lets the workers go from a separate thread, as this one is to be waiting inside
        // CreateShadowMapTexture by then. The 200 ms give a choice made too early time to happen
        // before the shadow type has been copied.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            blocker.release = true;
        });
        CachedShadowMap cached;
        RenderTexture* map = CreateShadowMapTexture(header, GetShaderPassContext(), cached);
        releaser.join();
        // The jobs use `blocker`, which lives on this stack, so they have to be finished before
        // the loop body ends.
        for (JobFence& fence : blocker.fences)
            WaitForJobFence(fence);
        ASSERT_NE(nullptr, map);
        // Soft shadows compare in the sampler (mode 0); hard ones without
        // shadow samplers read the raw depth (mode 1).
        EXPECT_EQ(shadowType == 2 ? 0 : 1, map->GetShadowSamplingMode()) << "shadow type " << shadowType;
        TemporaryRenderTexturePool::Get()->Release(map);
    }
    if (madePool)
    {
        TemporaryRenderTexturePool::Get()->ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
}

// A light's command buffers of the shadow-map events run while its map is
// the target, for every kind of light: a buffer drawing there draws into
// the map, not into the camera's target.
TEST(ShadowMapDrawing, TheLightsShadowMapEventsRunWithTheMapActive)
{
    // The plugin callback is a plain function pointer and cannot capture, so it reaches the log
    // and the map through statics. They are cleared at the end because the log itself is a local.
    static std::vector<std::string>* s_Log = nullptr;
    static RenderTexture* s_Map = nullptr;
    std::vector<std::string> log;
    s_Log = &log;
    CommandBufferEventLists lists(CommandBufferEventLists::kLightEventCount);
    // Puts one buffer on each light event, with the event's number as its id, so the log shows
    // which events ran, in which order and with which target.
    for (int event = 0; event < CommandBufferEventLists::kLightEventCount; ++event)
    {
        RenderingCommandBuffer* buffer = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)();
        buffer->RecordIssuePluginEvent(
            [](int id) {
                s_Log->push_back(std::to_string(id) + (RenderTexture::GetActive() == s_Map ? " in map" : " elsewhere"));
            },
            event);
        lists.AddCommandBuffer(event, buffer);
        // Drops this function's own reference; the lists still hold the buffer for the draws
        // below.
        buffer->Release(kMemRenderer);
    }
    const bool madePool = TemporaryRenderTexturePool::Get() == nullptr;
    if (madePool)
        TemporaryRenderTexturePool::Create();
    TemporaryRenderTexturePool& pool = *TemporaryRenderTexturePool::Get();
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().hasRenderToCubemap = true;
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatShadowMap] = true;
    for (int type : {kLightSpot, kLightDirectional, kLightPoint})
    {
        log.clear();
        const bool cube = type == kLightPoint;
        s_Map = pool.GetTexture(64, 64, 1, cube ? 0 : kRTFormatShadowMap,
            cube ? uint32_t(TemporaryRenderTexturePool::kCubeMap) : 0u, 1, 1);
        ASSERT_NE(nullptr, s_Map);
        ShadowMapJobHeader* header = new ShadowMapJobHeader();
        header->lightType = type;
        header->width = header->height = 64;
        header->tileWidth = header->tileHeight = 64;
        header->cube = cube;
        header->shadowMap = s_Map;
        header->commandBuffers = &lists;
        ASSERT_TRUE(s_Map->Create());
        // With no target active beforehand, an entry that says "in map" shows that
        // RenderShadowMapCasters made the map active itself.
        RenderTexture::SetActive(nullptr);
        RenderShadowMapCasters(header);
        // Events 0 and 1 run once each and in that order; a buffer on a later event that ran as
        // well would add an entry and fail the comparison.
        EXPECT_EQ((std::vector<std::string>{"0 in map", "1 in map"}), log) << "light type " << type;
        header->Release();
        RenderTexture::SetActive(nullptr);
        pool.Release(s_Map);
    }
    GetGraphicsCaps() = savedCaps;
    s_Log = nullptr;
    s_Map = nullptr;
    if (madePool)
    {
        pool.ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
}

// Casters of an LOD group cross-fading between two levels carry the
// camera's fades of their levels into the map; a caster of no group none.
TEST_F(ShadowPreparationTest, CastersCarryTheirLODFadesIntoTheMap)
{
    PreparedScene scene(kLightDirectional, false);
    // Mask 3 has bits 0 and 1 set, so both levels of the group are visible at once, as in a
    // cross-fade.
    const uint8_t visibleMasks[1] = {3};
    const float fades[1] = {0.25f};
    scene.results.parameters.lodData = CullingLODData{visibleMasks, fades, 1};
    // Nodes 10 and 11 are the group's two levels, 12 is in no group.
    scene.nodes[10].lodGroupIndex = 0;
    // Node 10 is the level of bit 0 and takes the camera's fade of 0.25; node 11 is the level of
    // bit 1 and takes the rest, 1 - 0.25 = 0.75. Node 12 gets 0.
    scene.nodes[10].lodMask = 1;
    scene.nodes[11].lodGroupIndex = 0;
    scene.nodes[11].lodMask = 2;
    ShadowMapJobHeader* header = scene.Prepare();
    ASSERT_NE(nullptr, header);
    ASSERT_EQ(header->nodes.GetEntryCount(), header->nodeFades.size());
    const float expected[3] = {0.25f, 0.75f, 0.0f};
    int seen = 0;
    // Walks the entries and looks at their scene node, so the test does not depend on the order of
    // the header's nodes. The fades run parallel to them, so index i serves both.
    for (size_t i = 0; i < header->nodes.GetEntryCount(); ++i)
    {
        const int node = header->nodes.GetEntry(i).sceneNodeIndex;
        if (node < 10 || node > 12)
            continue;
        EXPECT_FLOAT_EQ(expected[node - 10], header->nodeFades[i]) << "node " << node;
        ++seen;
    }
    // Fails if one of the three is missing from the header, which the loop would otherwise pass
    // over in silence.
    EXPECT_EQ(3, seen);
    header->Release();
}

// A long caster lying along the spot's cone just outside it: its world box
// reaches into the cone, its own box does not, so it casts nothing; the
// same caster down the cone's axis is kept.
TEST(ShadowCasterCulling, ASpotKeepsOnlyCastersWhoseOwnBoxesReachItsCone)
{
    // Local x along the world (1, 0, 1) diagonal, parallel to the cone's x = z edge.
    const Quaternionf turn(0.0f, -0.38268343f, 0.0f, 0.92387953f);
    TestRenderer beside(kRendererMesh, 0), inside(kRendererMesh, 0);
    // The first caster's ends are at about (4.9, 0.9) and (19.1, 15.1) in x and z. x stays 4 above
    // z along it, so it lies outside the edge x = z, but its world box has a corner near x 4.9, z
    // 15.1, well inside.
    const Vector3f centers[2] = {Vector3f(12.0f, 0.0f, 8.0f), Vector3f(0.0f, 0.0f, 10.0f)};
    TestRenderer* renderers[2] = {&beside, &inside};
    std::vector<AABB> bounds;
    std::vector<SceneNode> nodes;
    for (int i = 0; i < 2; ++i)
    {
        renderers[i]->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(10.0f, 0.1f, 0.1f)));
        Matrix4x4f matrix;
        matrix.SetTR(centers[i], turn);
        renderers[i]->SetWorldMatrix(matrix);
        bounds.push_back(renderers[i]->GetWorldAABB());
        nodes.push_back(SceneNode{renderers[i], 0, -1, 0, 0, 0, 0, 0, 0});
    }
    // Confirms that the rotation really sends local x along the diagonal, with x and z both near
    // 0.707; turned the other way the caster would cross the cone and the test would mean nothing.
    const Vector3f axis = beside.GetWorldMatrix().MultiplyVector3(Vector3f(1, 0, 0));
    ASSERT_NEAR(axis.x, axis.z, 1e-5f);
    ASSERT_GT(axis.x, 0.5f);

    SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
    light->m_Type = kLightSpot;
    light->m_SpotAngle = 90.0f;
    light->m_Range = 20.0f;
    light->m_LocalToWorld = Matrix4x4f::Identity();
    light->m_WorldToLocal = Matrix4x4f::Identity();
    // The world box alone would keep the caster beside the cone.
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.0001f, 20.0f);
    Matrix4x4f flip = Matrix4x4f::Identity();
    flip.Get(2, 2) = -1.0f;
    Plane spotPlanes[6];
    ExtractProjectionPlanes(projection * flip, spotPlanes);
    // Makes sure of the setup: if the world box failed against the cone, the test would pass
    // without the check of the caster's own box.
    ASSERT_TRUE(IntersectAABBFrustum(bounds[0], spotPlanes));

    CullResults results;
    results.parameters.nodeSources[kStaticNodes] = CullingNodeArrays{bounds.data(), nodes.data(), 2};
    results.parameters.cullingMask = 0xFFFFFFFFu;
    results.shadowCullData = MakeCullData(Vector3f(0, 6, -30), 60.0f, 1.5f, 0.3f, 200.0f, 60.0f);
    results.hasShadowCullData = true;
    results.visibleLights.shadowedLights.reserve(1);
    VisibleLight record{};
    record.type = kLightSpot;
    record.lightData = light;
    results.visibleLights.lights.push_back(record);
    results.visibleLights.shadowedLights.push_back(ShadowedLight());
    results.visibleLights.lights[0].shadowedLight = &results.visibleLights.shadowedLights[0];
    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(2);
    ScheduleShadowCasterCulling(results);
    ShadowedLight& culled = results.visibleLights.shadowedLights[0];
    WaitForJobFence(culled.cullFence);
    if (started)
        DestroyJobSystem();
    ASSERT_EQ(1, culled.casterCounts[kStaticNodes]);
    EXPECT_EQ(1, culled.casterIndices[kStaticNodes][0]);
    results.visibleLights.Clear();
}

// A lightmapped caster stays out of a light's map only when the scene asks
// for it and the light was baked yet still lights in real time (bake mode
// 1); an area light never leaves casters out, and an unlightmapped caster
// is always kept.
TEST(ShadowCasterCulling, LightmappedCastersAreLeftOutOnlyForLightsBakedInModeOne)
{
    struct Row
    {
        bool sceneExcludes;
        bool baked;
        int mode;
        int type;
        bool lightmappedKept;
    };
    // Only in the first row do all the conditions hold. Each later row breaks one: the scene's
    // setting, the baked light, the mode, and the light type.
    const Row rows[] = {
        {true, true, kLightmappingRealtimeOnly, kLightDirectional, false},
        {false, true, kLightmappingRealtimeOnly, kLightDirectional, true},
        {true, false, kLightmappingRealtimeOnly, kLightDirectional, true},
        {true, true, kLightmappingAuto, kLightDirectional, true},
        {true, true, kLightmappingRealtimeOnly, kLightArea, true},
    };
    // The two renderers differ in the lightmap index alone and share one box, so a missing caster
    // can only be due to the lightmap.
    TestRenderer plain(kRendererMesh, 0), lightmapped(kRendererMesh, 0);
    lightmapped.SetLightmapIndex(0);
    // In the middle of the camera's view.
    std::vector<AABB> bounds(2, AABB(Vector3f(0.0f, 6.0f, 10.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    std::vector<SceneNode> nodes = {SceneNode{&plain, 0, -1, 0, 0, 0, 0, 0, 0},
        SceneNode{&lightmapped, 0, -1, 0, 0, 0, 0, 0, 0}};
    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(2);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
        light->m_Type = row.type;
        light->m_ActuallyLightmapped = row.baked;
        light->m_Lightmapping = row.mode;
        light->m_LocalToWorld.SetTR(Vector3f(0, 10, 0), Quaternionf(0.408218f, 0.234570f, -0.109382f, 0.875426f));
        Matrix4x4f::InvertGeneral3D(light->m_LocalToWorld, light->m_WorldToLocal);
        CullResults results;
        results.parameters.nodeSources[kStaticNodes] = CullingNodeArrays{bounds.data(), nodes.data(), 2};
        results.parameters.cullingMask = 0xFFFFFFFFu;
        results.shadowCullData = MakeCullData(Vector3f(0, 6, -8), 60.0f, 1.5f, 0.3f, 100.0f, 40.0f);
        results.hasShadowCullData = true;
        results.excludeLightmappedShadowCasters = row.sceneExcludes;
        VisibleLight record{};
        record.type = row.type;
        record.lightData = light;
        results.visibleLights.lights.push_back(record);
        results.visibleLights.shadowedLights.reserve(1);
        results.visibleLights.shadowedLights.push_back(ShadowedLight());
        results.visibleLights.lights[0].shadowedLight = &results.visibleLights.shadowedLights[0];
        ScheduleShadowCasterCulling(results);
        ShadowedLight& culled = results.visibleLights.shadowedLights[0];
        WaitForJobFence(culled.cullFence);
        // The plain caster is node 0 and is kept in every row, so the count is 2 with the
        // lightmapped one and 1 without.
        const int expected = row.lightmappedKept ? 2 : 1;
        EXPECT_EQ(expected, culled.casterCounts[kStaticNodes]) << "row " << i;
        EXPECT_EQ(0, culled.casterIndices[kStaticNodes][0]) << "row " << i;
        results.visibleLights.Clear();
    }
    if (started)
        DestroyJobSystem();
}

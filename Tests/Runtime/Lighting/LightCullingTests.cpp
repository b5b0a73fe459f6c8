/*
 * Follows lights from culling to shader values: which lights count for a camera, which become the
 * main, per-pixel or per-vertex lights of an object, and what keywords, matrices and vectors a
 * pass then gets. The plain tests build light data and visible-light lists by hand and call one
 * stage at a time, while the fixture near the end runs real light components and a camera through
 * the culling hook. Light data is reference counted, so a test releases what it made or leaves
 * that to the list. Set-up results land in the device's built-in parameters, shared by the whole
 * program, and are read back by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightPassSetup.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Graphics/Material.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// The caller holds the one reference and gives it back with Release. Precalc works out derived
// values from the fields, so a test that changes the range or a matrix afterwards calls it again
// where those values matter.
SharedLightData* MakeData(int type, float intensity, ColorRGBAf color = ColorRGBAf(1, 1, 1, 1))
{
    SharedLightData* data = KEMRA_NEW(SharedLightData, kMemRenderer)();
    data->m_Type = type;
    data->m_Intensity = intensity;
    data->m_Color = color;
    data->Precalc();
    return data;
}

// Records of local lights with the given ratings for one object.
struct RankedLights
{
    VisibleLights lights;
    std::vector<ObjectLightPair> ranked;
    std::vector<SharedLightData*> data;

    // The list takes over MakeData's reference through the record, so nothing is released here.
    // The pair stores the light's index in the list. Nothing here sorts the pairs, so the tests
    // add their lights from the highest rating down.
    void Add(int type, float rating, int renderMode = kLightRenderAuto)
    {
        SharedLightData* light = MakeData(type, 1.0f);
        light->m_RenderMode = renderMode;
        data.push_back(light);
        VisibleLight record{};
        record.lightData = light;
        record.type = type;
        record.renderMode = renderMode;
        record.cullingMask = 0xFFFFFFFFu;
        record.fade = 1.0f;
        record.group = type == kLightDirectional ? kDirectionalLightGroup : kPointLightGroup;
        lights.Add(record);
        ranked.push_back(ObjectLightPair{int(lights.lights.size()) - 1, rating});
    }
    ~RankedLights()
    {
        // The records hold one reference each, dropped by the list.
        lights.Clear();
    }
};
}

TEST(LightCulling, TheMainLightIsTheBestScoreFirstOnATieNeverNotImportant)
{
    SharedLightData* a = MakeData(kLightDirectional, 1.0f);
    SharedLightData* b = MakeData(kLightDirectional, 1.0f);
    SharedLightData* c = MakeData(kLightDirectional, 0.5f);
    // a and b have the same score, so the first of them wins, at index 1, ahead of the dimmer
    // light before it.
    const SharedLightData* equal[] = {c, a, b};
    EXPECT_EQ(1, FindMainDirectionalLight(equal, 3));
    // Not important shuts the light out altogether: even alone it gives -1, the same answer as an
    // empty list with a null pointer.
    a->m_RenderMode = kLightRenderNotImportant;
    const SharedLightData* onlyUnimportant[] = {a};
    EXPECT_EQ(-1, FindMainDirectionalLight(onlyUnimportant, 1));
    EXPECT_EQ(-1, FindMainDirectionalLight(nullptr, 0));
    // Shadows lift the score of a light of intensity 1 to 16.
    b->m_Shadows.m_Type = 1;
    const SharedLightData* shadowed[] = {c, b};
    EXPECT_NEAR(16.0f, MainLightScore(*b), 1e-5f);
    EXPECT_EQ(1, FindMainDirectionalLight(shadowed, 2));
    for (SharedLightData* light : {a, b, c})
        light->Release(kMemRenderer);
}

TEST(LightCulling, ActiveLightsAsRows)
{
    // Each row is a light on layer bit 0, so the mask 0x2 shares no bit with it. The lightmapping
    // value counts together with the baked flag: a baked light is dropped with the value 2 and
    // kept with the value 1.
    const struct
    {
        const char* name;
        int type;
        float range, intensity;
        bool baked;
        int lightmapping;
        uint32_t mask;
        bool active;
    } rows[] = {
        {"point", kLightPoint, 5.0f, 1.0f, false, 4, 0xFFFFFFFFu, true},
        {"point of range 0 lights nothing", kLightPoint, 0.0f, 1.0f, false, 4, 0xFFFFFFFFu, false},
        {"spot of range 0", kLightSpot, 0.0f, 1.0f, false, 4, 0xFFFFFFFFu, false},
        {"too dim", kLightDirectional, 5.0f, 0.0005f, false, 4, 0xFFFFFFFFu, false},
        {"other layers", kLightPoint, 5.0f, 1.0f, false, 4, 0x2u, false},
        {"area", kLightArea, 5.0f, 1.0f, false, 4, 0xFFFFFFFFu, false},
        {"baked only", kLightPoint, 5.0f, 1.0f, true, 2, 0xFFFFFFFFu, false},
        {"baked and realtime", kLightPoint, 5.0f, 1.0f, true, 1, 0xFFFFFFFFu, true},
    };
    for (const auto& row : rows)
    {
        SharedLightData* light = MakeData(row.type, row.intensity);
        light->m_Range = row.range;
        light->m_ActuallyLightmapped = row.baked;
        light->m_Lightmapping = row.lightmapping;
        light->m_CullingMask.m_Bits = 0x1u;
        EXPECT_EQ(row.active, IsLightActiveForCamera(*light, row.mask)) << row.name;
        light->Release(kMemRenderer);
    }
}

TEST(LightCulling, SpheresOutsideTheViewFadeAndFarOnesAreDropped)
{
    // One plane: x >= 0 is inside.
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), 0.0f)};
    // The spheres have radius 2 and lie at 1, -3, -4 and -1 on the x axis. The first has its
    // centre inside and the last reaches across the plane, so both are visible; the second is 3
    // units out, or 1.5 radii, and the third 2 radii, where the fade has reached nothing.
    const Vector4f spheres[] = {Vector4f(1, 0, 0, 2), Vector4f(-3, 0, 0, 2), Vector4f(-4, 0, 0, 2), Vector4f(-1, 0, 0, 2)};
    LocalLightCullOutput out;
    CullLocalLightSpheres(planes, 1, spheres, 0, 4, out);
    ASSERT_EQ(2u, out.visible.size());
    EXPECT_EQ(0, out.visible[0]);
    EXPECT_EQ(3, out.visible[1]);
    // 1.5 radii outside: fade 0.5; 2 radii outside: none.
    ASSERT_EQ(1u, out.nearby.size());
    EXPECT_EQ(1, out.nearby[0]);
    EXPECT_FLOAT_EQ(0.5f, out.nearbyFades[0]);
}

TEST(LightCulling, TheJobsListsEqualAPlainLoopOverTenThousandLights)
{
    std::mt19937 random(92);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f), radius(0.1f, 10.0f);
    std::vector<Vector4f> spheres(10000);
    for (Vector4f& s : spheres)
        s = Vector4f(position(random), position(random), position(random), radius(random));
    // The planes leave x between -20 and 20, y from -30 up and z up to 10, so random spheres
    // spread over -100 to 100 land inside, near and far.
    const Plane planes[4] = {Plane(Vector3f(1, 0, 0), 20.0f), Plane(Vector3f(-1, 0, 0), 20.0f),
        Plane(Vector3f(0, 1, 0), 30.0f), Plane(Vector3f(0, 0, -1), 10.0f)};
    LocalLightCullOutput plain, jobs;
    CullLocalLightSpheres(planes, 4, spheres.data(), 0, int(spheres.size()), plain);
    // On worker threads (the program starts no job system of its own).
    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(3);
    ASSERT_GT(GetJobQueueThreadCount(), 0);
    CullLocalLightSpheresInJobs(planes, 4, spheres.data(), int(spheres.size()), jobs);
    if (started)
        DestroyJobSystem();
    // Both lists need a good number of entries, or two empty results would pass as equal.
    ASSERT_GT(plain.visible.size(), 100u);
    ASSERT_GT(plain.nearby.size(), 100u);
    // Given both ends, std::equal compares the lengths too. Order counts as well, so the jobs'
    // partial lists have to be joined in the order of the spheres.
    EXPECT_TRUE(std::equal(plain.visible.begin(), plain.visible.end(), jobs.visible.begin(), jobs.visible.end()));
    EXPECT_TRUE(std::equal(plain.nearby.begin(), plain.nearby.end(), jobs.nearby.begin(), jobs.nearby.end()));
    EXPECT_TRUE(std::equal(plain.nearbyFades.begin(), plain.nearbyFades.end(), jobs.nearbyFades.begin(),
        jobs.nearbyFades.end()));
}

TEST(ForwardLights, TheLastPixelLightFadesIntoTheFirstVertexLight)
{
    RankedLights ranked;
    ranked.Add(kLightPoint, 5.0f);
    ranked.Add(kLightPoint, 4.0f);
    ranked.Add(kLightPoint, 3.0f);
    ForwardLightsSettings settings;
    // Two pixel lights for ratings 5, 4 and 3: the second light, the last one drawn per pixel,
    // also comes first among the vertex lights, so three lights give counts of 2 and 2. Its fade
    // equals 1 / 2.001, which is (4 - 3) / (5 - 3) with 0.001 added to the divisor.
    settings.pixelLightCount = 2;
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    settings.ambient = &ambient;
    ForwardLightsBlock block;
    BuildForwardLights(block, ranked.ranked.data(), 3, ranked.lights, 0, false, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
        settings);
    EXPECT_EQ(nullptr, block.mainLight);
    ASSERT_EQ(2, block.pixelLightCount);
    ASSERT_EQ(2, block.vertexLightCount);
    EXPECT_FLOAT_EQ(0.49975012f, block.lastPixelLightFade);
    EXPECT_EQ(&ranked.lights.lights[1], block.GetVertexLights()[0]);
    EXPECT_EQ(&ranked.lights.lights[2], block.GetVertexLights()[1]);
}

TEST(ForwardLights, AnImportantLightIsPerPixelBeyondTheCountWithoutAFade)
{
    RankedLights ranked;
    ranked.Add(kLightPoint, 1005.0f, kLightRenderImportant);
    ranked.Add(kLightPoint, 1004.0f, kLightRenderImportant);
    ranked.Add(kLightPoint, 3.0f);
    ForwardLightsSettings settings;
    // The count allows one, but both important lights are drawn per pixel. The fade of 1 goes with
    // no light appearing in both groups: 2 + 1 makes the three lights.
    settings.pixelLightCount = 1;
    ForwardLightsBlock block;
    BuildForwardLights(block, ranked.ranked.data(), 3, ranked.lights, 0, false, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
        settings);
    EXPECT_EQ(2, block.pixelLightCount);
    EXPECT_EQ(1, block.vertexLightCount);
    EXPECT_EQ(1.0f, block.lastPixelLightFade);
}

TEST(ForwardLights, WithoutABasePassUpToEightVertexLightsAndZeroHarmonics)
{
    RankedLights ranked;
    for (int i = 0; i < 10; ++i)
        ranked.Add(kLightPoint, 10.0f - float(i));
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    // A value other than zero goes in, so the zero that comes out shows that the ambient light was
    // left out and not just empty.
    ambient.sh[0] = 1.0f;
    ForwardLightsSettings settings;
    settings.flags = ForwardLightsSettings::kNoForwardBase;
    settings.ambient = &ambient;
    ForwardLightsBlock block;
    BuildForwardLights(block, ranked.ranked.data(), 10, ranked.lights, 0, false, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
        settings);
    // Ten lights compete for eight vertex slots; the remaining two get no place, as no light is
    // drawn per pixel in this mode.
    EXPECT_EQ(8, block.vertexLightCount);
    EXPECT_EQ(0, block.pixelLightCount);
    EXPECT_EQ(0.0f, block.sh.sh[0]);
}

TEST(ForwardLights, TheFirstDirectionalLightBecomesTheMainLight)
{
    RankedLights ranked;
    ranked.Add(kLightDirectional, 16.0f);
    // Set by hand because no culling runs here. The main light is kept apart from the pixel
    // lights, so their count of 1 is the point light alone.
    ranked.lights.hasMainLight = true;
    ranked.Add(kLightPoint, 3.0f);
    ForwardLightsSettings settings;
    ForwardLightsBlock block;
    BuildForwardLights(block, ranked.ranked.data(), 2, ranked.lights, 0, false, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
        settings);
    EXPECT_EQ(&ranked.lights.lights[0], block.mainLight);
    EXPECT_EQ(1, block.pixelLightCount);
}

TEST(LightPassSetup, TheAttenuationCurveAsRowsAndAtEveryTexel)
{
    // The argument is the squared distance as a part of the squared range, and the curve is 1 / (1
    // + 25d): 0.64 gives 1 / 17. Beyond 0.64 it is faded down to 0 at 1, so 0.82, halfway, gives
    // half of 1 / 21.5.
    const struct
    {
        float d, expected;
    } rows[] = {{0.0f, 1.0f}, {0.5f, 1.0f / 13.5f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f},
        {1.5f, 0.0f}};
    for (const auto& row : rows)
        EXPECT_NEAR(row.expected, LightAttenuationCurve(row.d), 1e-6f) << row.d;
    for (int x = 0; x < 1024; ++x)
        EXPECT_EQ(uint32_t(std::floor(LightAttenuationCurve(float(x) / 1024.0f) * 65535.0f + 0.5f)),
            BuiltinAttenuationTexel(x, 1024, 65535.0f)) << x;
    // Range 0 must give 0 and not the result of 0 / 0. In the next check 4 is a squared distance:
    // 4 / (2 * 2) = 1 gives 1 / 26, without the fade to 0 that the curve has there.
    EXPECT_EQ(0.0f, LightAttenuationAtDistance(0.0f, 0.0f));
    EXPECT_NEAR(1.0f / 26.0f, LightAttenuationAtDistance(4.0f, 2.0f), 1e-6f);
}

TEST(LightPassSetup, APointLightsMatrixMapsItsRangeToTheUnitSphere)
{
    SharedLightData* light = MakeData(kLightPoint, 1.0f);
    light->m_Range = 4.0f;
    light->m_LocalToWorld.SetTR(Vector3f(1, 2, 3), Quaternionf::identity());
    light->m_WorldToLocal.SetTRInverse(Vector3f(1, 2, 3), Quaternionf::identity());
    light->Precalc();
    Matrix4x4f matrix = Matrix4x4f::Identity();
    ComputeLightMatrix(*light, matrix);
    // (5, 2, 3) is 4 units from the light along x; moved to the light's space and divided by the
    // range of 4 it becomes (1, 0, 0).
    const Vector3f mapped = matrix.MultiplyPoint3(Vector3f(5, 2, 3));
    EXPECT_NEAR(1.0f, mapped.x, 1e-6f);
    EXPECT_NEAR(0.0f, mapped.y, 1e-6f);
    EXPECT_NEAR(0.0f, mapped.z, 1e-6f);
    // A directional light without a cookie leaves the matrix alone.
    light->m_Type = kLightDirectional;
    Matrix4x4f untouched = Matrix4x4f::Identity();
    // A marker that would vanish if the function wrote even an identity matrix.
    untouched.Get(0, 3) = 7.0f;
    ComputeLightMatrix(*light, untouched);
    EXPECT_EQ(7.0f, untouched.Get(0, 3));
    light->Release(kMemRenderer);
}

TEST(LightPassSetup, LightKeywordsAsRows)
{
    const struct
    {
        int type;
        bool cookie;
        int keyword;
    } rows[] = {{kLightSpot, false, kKeywordSpot}, {kLightDirectional, false, kKeywordDirectional},
        {kLightDirectional, true, kKeywordDirectionalCookie}, {kLightPoint, false, kKeywordPoint},
        {kLightPoint, true, kKeywordPointCookie}, {kLightArea, false, -1}};
    for (const auto& row : rows)
    {
        SharedLightData* light = MakeData(row.type, 1.0f);
        light->m_HasCookie = row.cookie;
        ShaderPassContext context;
        // A keyword is already on, as if left by an earlier light, so the set-up has to switch off
        // the others as well as switch on its own. For the area light, -1 matches no keyword and
        // the point keyword must go too.
        context.keywords.Enable(kKeywordPoint);
        SetupLightKeywords(*light, context);
        // The loop relies on the light keywords having consecutive numbers from spot to point
        // cookie.
        for (int keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
            EXPECT_EQ(keyword == row.keyword, context.keywords.IsEnabled(keyword)) << row.type << " " << keyword;
        light->Release(kMemRenderer);
    }
}

TEST(LightPassSetup, VertexLightsSetTheirKeywordsAndFillTheRestWithNothing)
{
    VertexLightData spot, point, sun;
    spot.type = kLightSpot;
    spot.spotAngle = 60.0f;
    spot.color = ColorRGBAf(1, 0, 0, 1);
    point.type = kLightPoint;
    point.spotAngle = -1.0f;
    sun.type = kLightDirectional;
    sun.spotAngle = -1.0f;
    sun.position = Vector4f(0, 0, 1, 0);
    // A spot in the list decides the keyword even when a point light is there too; a directional
    // light alone turns on neither.
    const struct
    {
        std::vector<VertexLightData> lights;
        int keyword;
    } rows[] = {{{spot, point}, kKeywordSpot}, {{point}, kKeywordPoint}, {{sun}, -1}};
    for (const auto& row : rows)
    {
        ShaderPassContext context;
        SetupVertexLights(int(row.lights.size()), row.lights.data(), context);
        EXPECT_EQ(row.keyword == kKeywordSpot, context.keywords.IsEnabled(kKeywordSpot));
        EXPECT_EQ(row.keyword == kKeywordPoint, context.keywords.IsEnabled(kKeywordPoint));
        EXPECT_EQ(float(row.lights.size()), lightingtests::BuiltinVector("kemra_VertexLightParams").x);
        // Slot 7 is beyond the lights given in each row. The device's values are shared and
        // outlast a call, so unused slots have to be written over, with no colour and the
        // direction (0, 0, 1).
        lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("kemra_LightColor7"));
        lightingtests::ExpectVector(Vector4f(0, 0, 1, 0), lightingtests::BuiltinVector("kemra_LightPosition7"));
    }
}

TEST(LightPassSetup, ThreeVertexLightsLeaveTheFourthPackedSlotEmpty)
{
    RankedLights ranked;
    for (int i = 0; i < 3; ++i)
        ranked.Add(kLightPoint, 3.0f - float(i));
    ForwardLightsBlock block;
    // The block stores addresses of the list's records, so they are taken once the list has
    // stopped growing.
    for (const VisibleLight& record : ranked.lights.lights)
        block.lights.push_back(&record);
    block.vertexLightCount = 3;
    ShaderPassContext context;
    SetupForwardBaseLights(block, context);
    // The w component belongs to the missing fourth light. It gets an attenuation of 1 and, below,
    // a colour of zero, so it adds no light.
    EXPECT_EQ(1.0f, lightingtests::BuiltinVector("kemra_4LightAtten0").w);
    EXPECT_NEAR(0.25f, lightingtests::BuiltinVector("kemra_4LightAtten0").x, 1e-6f);
    lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("kemra_LightColor3"));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordVertexLightOn));
    // No main light: no light colour.
    lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("_LightColor0"));
}

namespace
{
// Light components on game objects of their own and a camera at the origin
// looking along +z; VisibleFor runs the culling hook for that camera.
class VisibleLightsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetActiveColorSpaceHook(&lightingtests::GammaSpace);
        Kemra::GameObject* gameObject = CreateGameObject("Camera", "Transform");
        m_Objects.push_back(gameObject);
        m_Camera = static_cast<Camera*>(AddComponent(*gameObject, Camera::kClassID, nullptr, nullptr));
        m_Camera->SetAspect(1.0f);
        // 60 degrees at aspect 1 puts the side planes 30 degrees off the view axis, which the
        // positions in LocalLightsAsRows are worked out from.
        m_Camera->SetFov(60.0f);
        m_Camera->SetNear(0.3f);
        m_Camera->SetFar(1000.0f);
    }
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroyObjectImmediate(m_Objects[i], false);
        SetActiveColorSpaceHook(nullptr);
    }

    Light& AddLight(int type, const Vector3f& position, float range, const Quaternionf& rotation = Quaternionf::identity())
    {
        Kemra::GameObject* gameObject = CreateGameObject("Light", "Transform");
        m_Objects.push_back(gameObject);
        gameObject->GetTransformComponent()->SetPositionAndRotation(position, rotation);
        Light& light = *static_cast<Light*>(AddComponent(*gameObject, Light::kClassID, nullptr, nullptr));
        light.SetType(type);
        light.SetRange(range);
        return light;
    }

    void VisibleFor(CullResults& results)
    {
        m_Camera->CalculateCullingParameters(results.parameters);
        SetupVisibleLightsAndShadows(results, *m_Camera);
    }

    Camera* m_Camera = nullptr;
    std::vector<Kemra::GameObject*> m_Objects;
};

bool AllFinite(const Vector4f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
}

TEST_F(VisibleLightsTest, NoEnabledLightsGiveNoRecordsAndNoMainLight)
{
    CullResults results;
    // Left on as if from an earlier use of the results, so the hook has to clear it even when it
    // finds no lights.
    results.visibleLights.hasMainLight = true;
    VisibleFor(results);
    EXPECT_TRUE(results.visibleLights.lights.empty());
    EXPECT_FALSE(results.visibleLights.hasMainLight);
}

TEST_F(VisibleLightsTest, APointLightOfNoRangeBesideAnObjectGetsNoRecordAndNoNaN)
{
    Light& light = AddLight(kLightPoint, Vector3f(0, 0, 5), 0.0f);
    EXPECT_EQ(0.0f, light.GetRange());
    const SharedLightData& data = light.GetSharedLightData();
    EXPECT_TRUE(std::isfinite(data.m_VertexLight.quadraticAttenuation));
    CullResults results;
    VisibleFor(results);
    EXPECT_TRUE(results.visibleLights.lights.empty());
    // Set up for a pass anyway, nothing it writes is NaN.
    ShaderPassContext context;
    SetupForwardLight(data, 1.0f, context);
    int index = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_LightMatrix0", index));
    const Matrix4x4f& matrix = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(matrix.m_Data[i])) << i;
    EXPECT_TRUE(AllFinite(lightingtests::BuiltinVector("_LightColor0")));
    EXPECT_TRUE(AllFinite(lightingtests::BuiltinVector("_WorldSpaceLightPos0")));
    EXPECT_EQ(0.0f, LightAttenuationAtDistance(0.0f, data.m_Range));
}

TEST_F(VisibleLightsTest, LocalLightsAsRows)
{
    // The side plane is 30 degrees off the axis, so a distance from it is divided by cos 30 to get
    // a step in x: (5 + 3) / 0.866 = 9.24 lies 3 units outside, 1.5 radii of 2, and fades to 0.5.
    // 4.01 units is just over 2 radii and leaves no record.
    const struct
    {
        const char* name;
        int type;
        Vector3f position;
        float range;
        int lightmapping;
        bool baked;
        int records;
        bool visible, offScreen;
        int bakeState;
        float fade;
    } rows[] = {
        {"a point light before the camera", kLightPoint, Vector3f(0, 0, 10), 2.0f, 4, false, 1, true, false, 0, 1.0f},
        {"a spot light before the camera", kLightSpot, Vector3f(0, 0, 10), 2.0f, 4, false, 1, true, false, 0, 1.0f},
        // Far and tiny: its rectangle is under 0.00001 of the view.
        {"a spot light too small to see", kLightSpot, Vector3f(0, 0, 900), 0.002f, 4, false, 0, false, false, 0, 1.0f},
        // Beyond the right side of the view, which at depth 10 lies 5 / cos 30 degrees out.
        {"a point light 1.5 radii outside", kLightPoint, Vector3f((5.0f + 3.0f) / 0.8660254f, 0, 10), 2.0f, 4, false, 1,
            false, true, 0, 0.5f},
        {"a point light 2 radii outside", kLightPoint, Vector3f((5.0f + 4.01f) / 0.8660254f, 0, 10), 2.0f, 4, false, 0,
            false, false, 0, 1.0f},
        {"baked only", kLightPoint, Vector3f(0, 0, 10), 2.0f, 2, true, 0, false, false, 0, 1.0f},
        // Baked but realtime too: kept, and unseen unless it casts shadows here.
        {"baked and realtime, no shadows", kLightPoint, Vector3f(0, 0, 10), 2.0f, 1, true, 1, false, false, 1, 1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Light& light = AddLight(row.type, row.position, row.range);
        light.SetLightmapping(row.lightmapping);
        light.SetActuallyLightmapped(row.baked);
        CullResults results;
        VisibleFor(results);
        ASSERT_EQ(size_t(row.records), results.visibleLights.lights.size());
        // Rows without a record leave the remaining columns unread.
        if (row.records == 1)
        {
            const VisibleLight& record = results.visibleLights.lights[0];
            EXPECT_EQ(row.visible, record.visible);
            EXPECT_EQ(row.offScreen, record.offScreen);
            EXPECT_EQ(row.bakeState, record.bakeState);
            EXPECT_NEAR(row.fade, record.fade, 1e-4f);
            // One reference is the component's and one the record's, so the data stays alive while
            // the results refer to it.
            EXPECT_EQ(2, record.lightData->GetRefCount());
        }
        // The objects live until TearDown, so a light left enabled would still be counted in the
        // next row.
        light.SetEnabled(false);
    }
}

TEST(LightPassSetup, EqualQuarterAndHalfCosinesGiveASecondAttenuationOfOne)
{
    // A spot angle of 0: both cosines are 1.
    VertexLightData spot;
    spot.type = kLightSpot;
    spot.spotAngle = 1e-30f;
    spot.quadraticAttenuation = 2.0f;
    spot.range = 3.0f;
    ShaderPassContext context;
    SetupVertexLights(1, &spot, context);
    // The second value involves the difference of the two cosines. At such a small angle that is
    // 0, so a plain 1 is expected instead of a division by it. The third is the quadratic
    // attenuation as given, the last the range squared, 3 * 3 = 9.
    const Vector4f atten = lightingtests::BuiltinVector("kemra_LightAtten0");
    EXPECT_EQ(1.0f, atten.x);
    EXPECT_EQ(1.0f, atten.y);
    EXPECT_EQ(2.0f, atten.z);
    EXPECT_EQ(9.0f, atten.w);
}

/*
 * Checks the halo list from its records down to the draw: handles given out and looked up, the
 * filter by depth and layer, the vertices written per halo and the finished draw call. The first
 * fixture works on the manager alone; the second goes through light components, whose range,
 * colour and layer become a record scaled by the render settings' strength. Both put a fresh
 * process-wide manager in place before a test, so handles start again at 1. Tests that draw also
 * swap global state such as the device, and put it back before their local objects go out of
 * scope.
 */
#include "Runtime/Lighting/HaloManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
class HaloManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime table made the process's manager; each test starts it empty.
        HaloManager::Destroy();
        // Create keeps a manager that already exists, so without the Destroy before it the records
        // and the handle count of an earlier test would carry over.
        HaloManager::Create();
        ASSERT_NE(nullptr, GetHaloManager());
    }
    HaloManager& Manager() { return *GetHaloManager(); }
};
}

TEST_F(HaloManagerTest, UnknownHandlesChangeNothing)
{
    Manager().UpdateHalo(1, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 5.0f, 8);
    EXPECT_TRUE(Manager().GetHalos().empty());
    EXPECT_EQ(1, Manager().AddHalo());
    // The first handle is 1, so 0 names nothing although a record sits at index 0. That record
    // must still hold its starting values: the origin, opaque black, size 1 and layer mask 1.
    Manager().UpdateHalo(0, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 5.0f, 8);
    const HaloManager::Halo& halo = Manager().GetHalos()[0];
    EXPECT_EQ(0.0f, halo.position.x);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), halo.color);
    EXPECT_EQ(1.0f, halo.size);
    EXPECT_EQ(1u, halo.layerMask);
}

TEST_F(HaloManagerTest, UpdatingAfterARemovalFindsTheRecordByHandle)
{
    for (int i = 0; i < 3; ++i)
        Manager().AddHalo();
    // Taking out the middle record moves handle 3 from index 2 to index 1, so an update that
    // turned the handle into an index would miss it.
    Manager().DeleteHalo(2);
    // A mark in the record's working values: UpdateHalo writes position, colour, size and mask,
    // and has to leave these as they are.
    Manager().GetHalosForRenderer()[1].workingData[1] = 77;
    Manager().UpdateHalo(3, Vector3f(4, 5, 6), ColorRGBA32(9, 8, 7, 6), 2.5f, 1u << 4);
    const std::vector<HaloManager::Halo>& halos = Manager().GetHalos();
    ASSERT_EQ(2u, halos.size());
    EXPECT_EQ(1, halos[0].handle);
    EXPECT_EQ(0.0f, halos[0].position.x);
    EXPECT_EQ(3, halos[1].handle);
    EXPECT_EQ(6.0f, halos[1].position.z);
    EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), halos[1].color);
    EXPECT_EQ(2.5f, halos[1].size);
    EXPECT_EQ(16u, halos[1].layerMask);
    EXPECT_EQ(77u, halos[1].workingData[1]);
    // A new halo follows the last one.
    EXPECT_EQ(4, Manager().AddHalo());
}

TEST_F(HaloManagerTest, TheManagerExistsOnlyBetweenCreateAndDestroy)
{
    HaloManager::Destroy();
    EXPECT_EQ(nullptr, GetHaloManager());
    HaloManager::Create();
    HaloManager* first = GetHaloManager();
    HaloManager::Create();
    EXPECT_EQ(first, GetHaloManager());
}

// The render manager's start-up makes the halo manager, which joins the
// renderables at queue 3000, and registers the intermediate-renderer clear
// before the device cleans up; its shutdown undoes both. The player's
// start-up installs the lighting module's render-manager hooks; here the test
// does.
TEST_F(HaloManagerTest, TheRenderManagersStaticsMakeAndFreeTheHaloRenderable)
{
    InstallHaloManagerHooks();
    RenderManager::StaticDestroy(nullptr);
    EXPECT_EQ(nullptr, GetHaloManager());
    EXPECT_TRUE(GetRenderManager().GetCameraRenderables().empty());
    // Other code may have callbacks here too, so the test counts them after the shutdown and
    // expects one more after the start-up, not a fixed number.
    const int callbacks = GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Count();
    RenderManager::StaticInitialize(nullptr);
    ASSERT_NE(nullptr, GetHaloManager());
    const RenderManager::CameraRenderables& renderables = GetRenderManager().GetCameraRenderables();
    ASSERT_EQ(1u, renderables.size());
    EXPECT_EQ(3000, renderables.begin()->first);
    EXPECT_EQ(static_cast<Renderable*>(GetHaloManager()), renderables.begin()->second);
    EXPECT_EQ(callbacks + 1, GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Count());
}

TEST_F(HaloManagerTest, OnlyDiscsWhollyBeforeTheCameraOnItsLayersAreDrawn)
{
    // With an identity view matrix the camera looks down -z, and a halo of size 1 is drawn from z
    // = -1 on: -1.5 and exactly -1.0 pass, while at -0.9 the disc reaches past the camera. The
    // last two rows are far enough away, so their masks decide: 0x80000000 & 0x7FFFFFFF is 0 and
    // the halo is left out.
    const struct
    {
        float z;
        uint32_t layerMask, cullingMask;
        bool drawn;
    } rows[] = {
        {-1.5f, 1u, 0xFFFFFFFFu, true},
        {-0.9f, 1u, 0xFFFFFFFFu, false},
        {-1.0f, 1u, 0xFFFFFFFFu, true},
        {-5.0f, 0x80000000u, 0x7FFFFFFFu, false},
        {-5.0f, 0x80000000u, 0x80000000u, true},
    };
    for (const auto& row : rows)
    {
        HaloManager::Destroy();
        HaloManager::Create();
        const int32_t handle = Manager().AddHalo();
        Manager().UpdateHalo(handle, Vector3f(1, 2, row.z), ColorRGBA32(200, 100, 50, 255), 1.0f, row.layerMask);
        dynamic_array<HaloManager::Halo> drawn(kMemTempAlloc);
        EXPECT_EQ(row.drawn ? 1 : 0, Manager().CollectDrawnHalos(Matrix4x4f::Identity(), row.cullingMask, drawn))
            << row.z << " " << row.layerMask;
    }
}

TEST_F(HaloManagerTest, TheGeometryFadesNearTheCameraAndWritesOneStrip)
{
    HaloManager::Halo halo;
    halo.position = Vector3f(1, 2, -3);
    halo.size = 2.0f;
    halo.color = ColorRGBA32(200, 100, 50, 255);
    HaloVertex vertices[HaloManager::kVerticesPerHalo];
    // The job is called directly with one halo of radius 2 at z = -3, 1.5 radii away. Its colour
    // bytes are scaled in whole numbers, so 200 * 129 / 256 gives 100 and the alpha of 255 becomes
    // 128; alpha fades along with the colour.
    HaloGeometryJob(&halo, 1, false, vertices);
    // z = -1.5 r: the colour scaled by 129 / 256.
    EXPECT_EQ(ColorRGBA32(200 * 129 / 256, 100 * 129 / 256, 50 * 129 / 256, 255 * 129 / 256), vertices[0].color);
    EXPECT_NEAR(-3.0f + 0.333f * 2.0f, vertices[0].z, 1e-6f);
    EXPECT_EQ(0.5f, vertices[0].u);
    // Centre, then alternating centre and outline from the left round to the left again.
    EXPECT_EQ(-1.0f, vertices[2].x);
    // The outline sits at the even indices 2 to 18, nine vertices for eight steps round. Index 2
    // is the left point, at x = 1 - 2 = -1 and the centre's height; index 18 repeats it to close
    // the ring.
    EXPECT_EQ(2.0f, vertices[2].y);
    EXPECT_EQ(0.0f, vertices[4].u);
    EXPECT_EQ(0.0f, vertices[4].v);
    EXPECT_EQ(-1.0f, vertices[18].x);
    EXPECT_EQ(vertices[0].x, vertices[19].x);
    EXPECT_EQ(vertices[0].z, vertices[20].z);
    // Two sizes away: no fade.
    halo.position.z = -4.0f;
    HaloGeometryJob(&halo, 1, false, vertices);
    EXPECT_EQ(ColorRGBA32(200, 100, 50, 255), vertices[0].color);
}

namespace
{
// Lights with halos on game objects of their own, under fresh render settings.
class LightHaloTest : public lightingtests::RenderSettingsFixture
{
protected:
    void SetUp() override
    {
        RenderSettingsFixture::SetUp();
        HaloManager::Destroy();
        HaloManager::Create();
    }
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroyObjectImmediate(m_Objects[i], false);
        RenderSettingsFixture::TearDown();
    }
    // Layer and position are set before the Light is added, and the halo is switched on last, so
    // tests can read a finished record without calling SetupHalo themselves.
    Light& HaloLight(uint32_t layer, const Vector3f& position, float range)
    {
        Kemra::GameObject* gameObject = CreateGameObject("Halo light", "Transform");
        m_Objects.push_back(gameObject);
        gameObject->SetLayer(layer);
        gameObject->GetTransformComponent()->SetPosition(position);
        Light& light = *static_cast<Light*>(AddComponent(*gameObject, Light::kClassID, nullptr, nullptr));
        light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        light.SetRange(range);
        light.SetDrawHalo(true);
        return light;
    }
    std::vector<Object*> m_Objects;
};
}

TEST_F(LightHaloTest, ALightOnLayer31GetsTheTopMaskBitAndNoStrengthGivesNothingToSee)
{
    settings->m_HaloStrength = 0.5f;
    Light& light = HaloLight(31, Vector3f(1, 2, 3), 4.0f);
    ASSERT_NE(0, light.GetHaloHandle());
    ASSERT_EQ(1u, GetHaloManager()->GetHalos().size());
    const HaloManager::Halo& halo = GetHaloManager()->GetHalos()[0];
    // Layer 31 gives the mask 1u << 31, and the size below is range times strength, 4 * 0.5 = 2.
    EXPECT_EQ(0x80000000u, halo.layerMask);
    EXPECT_EQ(2.0f, halo.size);
    EXPECT_EQ(Vector3f(1, 2, 3), halo.position);
    // A camera whose mask lacks that bit draws no halo for it.
    dynamic_array<HaloManager::Halo> drawn(kMemTempAlloc);
    const Matrix4x4f lookingDownZ = Matrix4x4f::Identity();
    // The light's own position, z = 3, is behind a camera that looks down -z. The record is moved
    // to z = -30, well past its size of 2, so that the masks alone decide the next two results.
    GetHaloManager()->GetHalosForRenderer()[0].position = Vector3f(1, 2, -30);
    EXPECT_EQ(0, GetHaloManager()->CollectDrawnHalos(lookingDownZ, 0x7FFFFFFFu, drawn));
    EXPECT_EQ(1, GetHaloManager()->CollectDrawnHalos(lookingDownZ, 0x80000000u, drawn));

    // Strength 0: the entry stays, with no colour and no size.
    settings->m_HaloStrength = 0.0f;
    // The strength is a plain field and setting it tells no light, so the record changes when
    // SetupHalo works it out again.
    light.SetupHalo();
    ASSERT_EQ(1u, GetHaloManager()->GetHalos().size());
    EXPECT_EQ(0.0f, GetHaloManager()->GetHalos()[0].size);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), GetHaloManager()->GetHalos()[0].color);
    // Switching the halo off deletes the entry.
    light.SetDrawHalo(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_TRUE(GetHaloManager()->GetHalos().empty());
}

TEST_F(LightHaloTest, WithoutTheHaloShaderNothingIsDrawnAndNothingReported)
{
    RecordingGfxDevice device(kGfxRendererNull);
    GfxDevice* previous = SetGfxDevice(&device);
    settings->m_HaloStrength = 0.5f;
    HaloLight(0, Vector3f(0, 0, 10), 1.0f);
    Kemra::GameObject* gameObject = CreateGameObject("Camera", "Transform");
    m_Objects.push_back(gameObject);
    Camera& camera = *static_cast<Camera*>(AddComponent(*gameObject, Camera::kClassID, nullptr, nullptr));
    camera.SetAspect(1.0f);
    {
        LogCapture log;
        device.calls.clear();
        GetHaloManager()->RenderHalos(camera);
        EXPECT_EQ(0u, log.Count());
        for (const std::string& call : device.calls)
            EXPECT_EQ(std::string::npos, call.find("Draw")) << call;
    }
    SetGfxDevice(previous);
}

namespace
{
// The lookup hook is a plain function pointer with no argument for a context, so the shader it
// returns is kept here, set before the hook is installed.
Shader* s_HaloTestShader = nullptr;

Object* FindHaloShader(int classID, const char* name)
{
    return classID == Shader::kClassID && std::string(name) == "Internal-Halo.shader" ? s_HaloTestShader : nullptr;
}
}

TEST_F(LightHaloTest, EveryHaloACameraSeesIsOneStripDrawInViewSpace)
{
    lightingtests::DrawCountingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    const int savedLevel = GetGraphicsCaps().gles.apiLevel;
    GetGraphicsCaps().gles.apiLevel = 1;
    s_HaloTestShader = &lightingtests::NewTestShader("Shader \"Hidden/Internal-Halo\" { SubShader { Pass { "
        KEMRA_TEST_PROGRAMS " } } }");
    static const ShaderAssetHooks kHooks = {&FindHaloShader, nullptr};
    // Kept beyond the test: the seam holds the table it is given.
    static ShaderAssetHooks savedHooks;
    // Assigned in a statement, not in the static's initialiser, which would run once per process
    // and keep an outdated table if the test ran again.
    savedHooks = GetShaderAssetHooks();
    SetShaderAssetHooks(&kHooks);

    // 150 halos before the camera (three batches of 64 at most), and one behind it.
    constexpr int kSeen = 150;
    for (int i = 0; i < kSeen + 1; ++i)
    {
        const int32_t handle = GetHaloManager()->AddHalo();
        const float z = i < kSeen ? 10.0f + float(i) : -10.0f;
        GetHaloManager()->UpdateHalo(handle, Vector3f(float(i % 7), 0.0f, z), ColorRGBA32(200, 100, 50, 255), 1.0f, 1u);
    }
    Kemra::GameObject* gameObject = CreateGameObject("Camera", "Transform");
    m_Objects.push_back(gameObject);
    Camera& camera = *static_cast<Camera*>(AddComponent(*gameObject, Camera::kClassID, nullptr, nullptr));
    camera.SetAspect(1.0f);
    // Kept to show below that RenderHalos leaves the device's view matrix as it found it.
    const Matrix4x4f viewBefore = device.GetViewMatrix();
    // The batches' jobs on worker threads (the program starts no job system of its own).
    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(3);
    GetHaloManager()->RenderHalos(camera);
    if (started)
        DestroyJobSystem();
    ASSERT_EQ(1u, device.draws.size());
    // 150 halos fall into batches of 64, 64 and 22, which still have to end in a single draw. The
    // extra halo at z = -10 must add no vertices to it.
    EXPECT_EQ(uint32_t(kSeen * HaloManager::kVerticesPerHalo), device.draws[0].vertices);
    EXPECT_EQ(Matrix4x4f::Identity().GetPosition(), device.draws[0].world.GetPosition());
    EXPECT_EQ(viewBefore.GetPosition(), device.GetViewMatrix().GetPosition());

    SetShaderAssetHooks(&savedHooks);
    // The halo material is the scene's to free; the manager forgets it.
    ASSERT_NE(nullptr, HaloManager::GetHaloMaterial());
    EXPECT_EQ(s_HaloTestShader, HaloManager::GetHaloMaterial()->GetShader());
    // The material goes before the shader it refers to, and the manager is remade in between so
    // that it holds no pointer to the freed material.
    DestroyObjectImmediate(HaloManager::GetHaloMaterial(), false);
    HaloManager::Destroy();
    HaloManager::Create();
    DestroyObjectImmediate(s_HaloTestShader, false);
    s_HaloTestShader = nullptr;
    GetGraphicsCaps().gles.apiLevel = savedLevel;
    SetGfxDevice(previous);
}

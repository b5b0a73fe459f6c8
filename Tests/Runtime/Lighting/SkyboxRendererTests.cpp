/*
 * Checks the skybox geometry, the lighting values its shaders read, the draws it issues and which
 * material a camera ends up with. The first three tests call the mesh getters and the lighting
 * setup directly. The rest use a fixture that installs a recording device, builds materials with a
 * chosen number of passes and reads back the stored draws. What the fixture creates goes on one
 * list, and its teardown destroys that list and puts the global device state back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Lighting/SkyboxRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

TEST(SkyboxRenderer, TheCubeHasSixFacesOfTwoTrianglesFacingInward)
{
    const SkyboxVertex* cube = GetSkyboxCubeVertices();
    // Each face lies on its axis plane, in the order +z, -z, +x, -x, +y, -y.
    const float axes[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 6; ++k)
        {
            // The dot product with the face's axis is the distance along it, so one test fits both
            // signs: on the -z face z is -1, and -1 * -1 gives 1.
            const SkyboxVertex& v = cube[face * 6 + k];
            const float along = v.x * axes[face][0] + v.y * axes[face][1] + v.z * axes[face][2];
            EXPECT_EQ(1.0f, along) << face << " " << k;
        }
    // Face 0's first corner is its top-left at uv (0, 1).
    EXPECT_EQ(-1.0f, cube[0].x);
    EXPECT_EQ(1.0f, cube[0].y);
    EXPECT_EQ(1.0f, cube[0].v);
}

TEST(SkyboxRenderer, TheDomeIsOnTheUnitSphereAndDenserAboveTheHorizon)
{
    const int count = GetSkyboxDomeVertexCount();
    // The positions are tightly packed x, y, z floats, three vertices to a triangle, so this asks
    // for more than 512 triangles.
    ASSERT_GT(count, 512 * 3);
    ASSERT_EQ(0, count % 3);
    const float* v = GetSkyboxDomeVertices();
    // A vertex exactly on the horizon (y of 0) counts as below, which makes the comparison after
    // the loop stricter.
    int above = 0, below = 0;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_NEAR(1.0f, std::sqrt(v[i * 3] * v[i * 3] + v[i * 3 + 1] * v[i * 3 + 1] + v[i * 3 + 2] * v[i * 3 + 2]), 1e-5f);
        (v[i * 3 + 1] > 0.0f ? above : below)++;
    }
    EXPECT_GT(above, below);
    ReleaseSkyboxMeshes();
    // Releasing must not change the count that later callers get. The pointer v was fetched before
    // the release and is not read again.
    EXPECT_EQ(count, GetSkyboxDomeVertexCount());
    ReleaseSkyboxMeshes();
}

TEST(SkyboxRenderer, WithoutASunTheSkyHasNoLightColourAndLooksDownZ)
{
    SetupSkyboxLighting(GetGfxDevice());
    lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("_LightColor0"));
    // A w of 0 marks a direction rather than a position.
    lightingtests::ExpectVector(Vector4f(0, 0, -1, 0), lightingtests::BuiltinVector("_WorldSpaceLightPos0"));
    lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("kemra_SHAr"));
}

namespace
{
// A recording device, a camera and skybox materials of any pass count.
class SkyboxDrawTest : public lightingtests::RenderSettingsFixture
{
protected:
    void SetUp() override
    {
        RenderSettingsFixture::SetUp();
        BuiltinShaderParams::InitializeNameMaps();
        // The device is a member of the fixture, so the previous one is kept and must be
        // reinstalled before the fixture goes away.
        m_Previous = SetGfxDevice(&m_Device);
        // The test programs are "gles " ones: the recording device reports no level by itself.
        m_SavedApiLevel = GetGraphicsCaps().gles.apiLevel;
        GetGraphicsCaps().gles.apiLevel = 1;
    }
    void TearDown() override
    {
        // Runs backwards so that a material is destroyed before the shader it was made from.
        // Testing before decrementing lets the unsigned index stop at 0, and an empty list skips
        // the body.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroyObjectImmediate(m_Objects[i], false);
        // Done while the recording device is still current, since the sky was drawn through it.
        ReleaseSkyboxMeshes();
        GetGraphicsCaps().gles.apiLevel = m_SavedApiLevel;
        SetGfxDevice(m_Previous);
        RenderSettingsFixture::TearDown();
    }

    // Writes a shader with one SubShader holding the given number of identical passes, then wraps
    // it in a material. The count is part of the shader name, so 6 gives "Test/Sky6". Both objects
    // are listed, shader first.
    Material& SkyMaterial(int passes)
    {
        std::string text = "Shader \"Test/Sky" + std::to_string(passes) + "\" { SubShader { ";
        for (int i = 0; i < passes; ++i)
            text += "Pass { " KEMRA_TEST_PROGRAMS " } ";
        text += "} }";
        Shader& shader = lightingtests::NewTestShader(text);
        m_Objects.push_back(&shader);
        Material* material = Material::CreateMaterial(&shader, 0);
        m_Objects.push_back(material);
        return *material;
    }

    // Only the game object is listed for destruction, because the camera is a component of it.
    Camera& MakeCamera(const Vector3f& position)
    {
        Kemra::GameObject* gameObject = CreateGameObject("Sky camera", "Transform");
        m_Objects.push_back(gameObject);
        gameObject->GetTransformComponent()->SetPosition(position);
        Camera* camera = static_cast<Camera*>(AddComponent(*gameObject, Camera::kClassID, nullptr, nullptr));
        camera->SetAspect(1.0f);
        return *camera;
    }

    lightingtests::DrawCountingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    int m_SavedApiLevel = 0;
    // Kept in order of creation, which the teardown relies on.
    std::vector<Object*> m_Objects;
};
}

TEST_F(SkyboxDrawTest, SixPassesDrawTheCubesFacesAndOtherCountsTheDome)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    const uint32_t dome = uint32_t(GetSkyboxDomeVertexCount());
    // Six passes: one draw of six vertices per face.
    Material& cube = SkyMaterial(6);
    RenderSkybox(cube, camera);
    ASSERT_EQ(6u, m_Device.draws.size());
    for (const lightingtests::DrawCountingDevice::Draw& draw : m_Device.draws)
        EXPECT_EQ(6u, draw.vertices);
    // Any other count: the whole dome once per pass, from its buffer.
    for (int passes : {5, 7, 1})
    {
        Material& material = SkyMaterial(passes);
        // The device keeps adding to this list, so the previous round's draws have to go first.
        m_Device.draws.clear();
        RenderSkybox(material, camera);
        ASSERT_EQ(size_t(passes), m_Device.draws.size()) << passes << " passes";
        for (const lightingtests::DrawCountingDevice::Draw& draw : m_Device.draws)
            EXPECT_EQ(dome, draw.vertices) << passes << " passes";
    }
}

TEST_F(SkyboxDrawTest, TheSkyIsScaledTenTimesTheFarDistanceAndNeverClipped)
{
    // A position off the origin shows that the sky is moved along with the camera.
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    camera.SetNear(0.5f);
    camera.SetFar(1000.0f);
    Material& material = SkyMaterial(6);
    const Matrix4x4f worldBefore = m_Device.GetWorldMatrix();
    RenderSkybox(material, camera);
    ASSERT_EQ(6u, m_Device.draws.size());
    const lightingtests::DrawCountingDevice::Draw& draw = m_Device.draws[0];
    // Ten times the far distance of 1000.
    EXPECT_FLOAT_EQ(10000.0f, draw.world.Get(0, 0));
    EXPECT_FLOAT_EQ(10000.0f, draw.world.Get(1, 1));
    EXPECT_FLOAT_EQ(10000.0f, draw.world.Get(2, 2));
    EXPECT_EQ(Vector3f(1, 2, 3), draw.world.GetPosition());
    // These terms fit a projection without a far plane: with e = 0.000001 they are -1 + e and (-2
    // + e) * n, where n is 0.005, a hundredth of the near distance set above. At eye z = -10000, z
    // is about 9999.98 and w is 10000, so the depth is about 0.999998. Farther points approach
    // 0.999999 but never reach 1.
    EXPECT_FLOAT_EQ(-0.99999899f, draw.projection.Get(2, 2));
    EXPECT_FLOAT_EQ(-1.0f, draw.projection.Get(3, 2));
    EXPECT_FLOAT_EQ(-1.9999990f * 0.005f, draw.projection.Get(2, 3));
    // Every corner of the cube, seen straight ahead or aside, stays inside
    // the depth range although it lies ten times beyond the far plane.
    const Matrix4x4f& view = camera.GetWorldToCameraMatrix();
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of the index choose the signs of x, y and z, so corner 5 is (1, -1, 1).
        const Vector3f local((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
        const Vector3f eye = view.MultiplyPoint3(draw.world.MultiplyPoint3(local));
        // Eye space looks down -z and w is -z here, so a corner at or behind the eye would give a
        // zero or negative w and a meaningless quotient.
        if (eye.z >= 0.0f)
            continue;
        const Vector4f p(eye.x, eye.y, eye.z, 1.0f);
        const Vector4f zRow = draw.projection.GetRow(2), wRow = draw.projection.GetRow(3);
        const float z = zRow.x * p.x + zRow.y * p.y + zRow.z * p.z + zRow.w;
        const float w = wRow.x * p.x + wRow.y * p.y + wRow.z * p.z + wRow.w;
        EXPECT_LT(z / w, 1.0f) << corner;
        EXPECT_GT(z / w, -1.0f) << corner;
    }
    // The device's matrices are restored afterwards.
    EXPECT_EQ(worldBefore.GetPosition(), m_Device.GetWorldMatrix().GetPosition());
}

TEST_F(SkyboxDrawTest, ADisabledSkyboxComponentLeavesTheRenderSettingsMaterial)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    Material& shared = SkyMaterial(6);
    Material& own = SkyMaterial(1);
    // With neither a component nor a material in the render settings, the result is null.
    EXPECT_EQ(nullptr, GetCameraSkyboxMaterial(camera));
    settings->SetSkyboxMaterial(&shared);
    EXPECT_EQ(&shared, GetCameraSkyboxMaterial(camera));
    Skybox* skybox =
        static_cast<Skybox*>(AddComponent(*camera.GetGameObjectPtr(), Skybox::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, skybox);
    skybox->SetMaterial(&own);
    EXPECT_EQ(&own, GetCameraSkyboxMaterial(camera));
    skybox->SetEnabled(false);
    EXPECT_EQ(&shared, GetCameraSkyboxMaterial(camera));
    // Only a skybox-clearing camera draws it, between its events.
    camera.SetClearFlags(2);
    m_Device.draws.clear();
    RenderCameraSkybox(camera);
    EXPECT_TRUE(m_Device.draws.empty());
    camera.SetClearFlags(1);
    RenderCameraSkybox(camera);
    // Six draws also show that the shared six-pass material was used, as the disabled component's
    // material has a single pass.
    EXPECT_EQ(6u, m_Device.draws.size());
}

TEST_F(SkyboxDrawTest, TheSunLightsTheSkyFromItsDirection)
{
    Kemra::GameObject* gameObject = CreateGameObject("Sun", "Transform");
    m_Objects.push_back(gameObject);
    // Turned 90 degrees about y: its forward axis is +x, so the way to it is -x.
    const Quaternionf rotation(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    gameObject->GetTransformComponent()->SetRotation(rotation);
    Light& sun = *static_cast<Light*>(AddComponent(*gameObject, Light::kClassID, nullptr, nullptr));
    sun.SetType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun.SetIntensity(2.0f);
    // The sun is never assigned here; the settings have to find the directional light themselves.
    ASSERT_EQ(&sun, settings->GetSun());
    SetupSkyboxLighting(m_Device);
    // The colour is multiplied by the intensity of 2, alpha included: 0.25 becomes 0.5 and 1
    // becomes 2.
    lightingtests::ExpectVector(Vector4f(2.0f, 1.0f, 0.5f, 2.0f), lightingtests::BuiltinVector("_LightColor0"), 1e-5f);
    lightingtests::ExpectVector(Vector4f(-1.0f, 0.0f, 0.0f, 0.0f), lightingtests::BuiltinVector("_WorldSpaceLightPos0"),
        1e-5f);
    // No vertex lights.
    EXPECT_EQ(0.0f, lightingtests::BuiltinVector("kemra_VertexLightParams").x);
}

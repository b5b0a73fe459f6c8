// One lit quad drawn through the OpenGL ES device on Mesa into a 64 x 64
// pbuffer: a camera, a directional light and a point light of range 4 go
// through the camera's own culling; the quad's lights are chosen by
// BuildForwardLights, its base pass is set up and drawn, then its additive
// pass for the point light is set up and drawn by hand. The read-back is
// written as lightpass.png beside the program and every pixel away from the
// quad's edges is compared with Lambert lighting worked out here from the
// scene's numbers alone: the ambient, N.L of each light and the point
// light's attenuation texels sampled bilinearly. Shadow maps are drawn
// through the same device and read back: a point light's cube faces and a
// directional light's single-cascade map with its empty border.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightPassSetup.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace
{
constexpr int kSize = 64;
constexpr float kPi = 3.14159265f;

// The scene: a camera at (0, 0, -5) looking along +z with a 60 degree field
// of view; a 4 x 4 quad in the z = 0 plane facing it.
const Vector3f kCameraPosition(0.0f, 0.0f, -5.0f);
constexpr float kFov = 60.0f;
constexpr float kHalfQuad = 2.0f;
const ColorRGBAf kQuadColor(0.8f, 0.6f, 0.4f, 1.0f);
// Linear ambient harmonics constant: the gamma-space shader encodes it.
constexpr float kAmbientLinear = 0.05f;
// The directional light, pitched 35 and turned 20 degrees.
const Vector3f kSunAngles(35.0f, 20.0f, 0.0f);
const ColorRGBAf kSunColor(1.0f, 0.9f, 0.8f, 1.0f);
constexpr float kSunIntensity = 0.6f;
const Vector3f kLampPosition(0.5f, 0.5f, -1.5f);
constexpr float kLampRange = 4.0f;
const ColorRGBAf kLampColor(0.6f, 0.8f, 1.0f, 1.0f);
constexpr float kLampIntensity = 1.5f;

float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

float DotOf(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The gamma encoding the base pass gives the ambient constant.
float ShaderGammaEncode(float linear)
{
    return std::max(1.055f * std::pow(std::max(linear, 0.0f), 0.41666667f) - 0.055f, 0.0f);
}

// The attenuation ramp of a squared distance over the squared range: 1 / (1 + 25 d),
// fading linearly to 0 between d = 0.64 and d = 1.
float Ramp(float d)
{
    const float a = 1.0f / (1.0f + 25.0f * d);
    if (d < 0.64f)
        return a;
    if (d > 1.0f)
        return 0.0f;
    return a * (1.0f - (d - 0.64f) / 0.36f);
}

// Texel x of the 1024-wide ramp texture, at the precision it is stored in.
float RampTexel(int x, float maxValue)
{
    x = std::clamp(x, 0, 1023);
    return std::floor(Ramp(float(x) / 1024.0f) * maxValue + 0.5f) / maxValue;
}

// Bilinear sampling of the ramp at u, clamped at both ends.
float SampleRamp(float u, float maxValue)
{
    const float t = u * 1024.0f - 0.5f;
    const float base = std::floor(t);
    const float f = t - base;
    const int x = int(base);
    return RampTexel(x, maxValue) * (1.0f - f) + RampTexel(x + 1, maxValue) * f;
}

struct Expected
{
    bool inside = false;
    // Within 1.5 pixels of one of the quad's edges.
    bool nearEdge = false;
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    // What the additive pass adds to the blue channel.
    float addedBlue = 0.0f;
};

Expected ExpectedPixel(int px, int py, float rampMax)
{
    Expected out;
    const float tanHalf = std::tan(Radians(kFov * 0.5f));
    const float nx = (float(px) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float ny = (float(py) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float depth = -kCameraPosition.z;
    const Vector3f p(nx * tanHalf * depth, ny * tanHalf * depth, 0.0f);
    const float edgeNdc = kHalfQuad / (tanHalf * depth);
    const float edgePixelsX = std::fabs(std::fabs(nx) - edgeNdc) * float(kSize) * 0.5f;
    const float edgePixelsY = std::fabs(std::fabs(ny) - edgeNdc) * float(kSize) * 0.5f;
    out.inside = std::fabs(p.x) < kHalfQuad && std::fabs(p.y) < kHalfQuad;
    out.nearEdge = edgePixelsX <= 1.5f || edgePixelsY <= 1.5f;
    if (!out.inside)
        return out;
    const Vector3f normal(0.0f, 0.0f, -1.0f);
    // The sun shines along its forward axis; N.L takes the way back to it.
    const Vector3f sunForward = RotateVectorByQuat(
        EulerToQuaternion(Vector3f(Radians(kSunAngles.x), Radians(kSunAngles.y), Radians(kSunAngles.z))),
        Vector3f(0.0f, 0.0f, 1.0f));
    const float sunDiffuse = std::max(0.0f, -DotOf(normal, sunForward));
    const Vector3f toLamp = kLampPosition - p;
    const float lampDiffuse = std::max(0.0f, DotOf(normal, Normalized(toLamp)));
    const float attenuation = SampleRamp(DotOf(toLamp, toLamp) / (kLampRange * kLampRange), rampMax);
    const float ambient = ShaderGammaEncode(kAmbientLinear);
    const float surface[3] = {kQuadColor.r, kQuadColor.g, kQuadColor.b};
    const float sun[3] = {kSunColor.r, kSunColor.g, kSunColor.b};
    const float lamp[3] = {kLampColor.r, kLampColor.g, kLampColor.b};
    for (int c = 0; c < 3; ++c)
    {
        const float base = surface[c] * (ambient + sunDiffuse * sun[c] * kSunIntensity);
        const float added = surface[c] * lampDiffuse * attenuation * lamp[c] * kLampIntensity;
        out.rgb[c] = std::clamp(base + added, 0.0f, 1.0f);
        if (c == 2)
            out.addedBlue = added;
    }
    return out;
}

// Rows as GL reads them (bottom first), written top row first.
void WritePNG(const std::filesystem::path& path, const std::vector<ColorRGBA32>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -kSize * 4, nullptr);
}

// The object model runs once for the program: both fixtures below use it,
// and a second start in one process would parse shaders against fresh
// name tables.
class ObjectModelRun : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        ShaderKeyword::InitializeTable();
    }
    void TearDown() override { StopObjectModel(); }
};
testing::Environment* const s_ObjectModel = testing::AddGlobalTestEnvironment(new ObjectModelRun());

class LightPassCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        HeadlessGLESHooks::Install(kSize, kSize);
        SetSelectedRenderingAPI(3);
        CreateTextureMap();
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        InitializeBuiltinTextures();
        std::string error;
        shadertests::s_ErrorShader =
            shadertests::NewPackedShader(ReadDataShaderSource("Internal-ErrorShader.shader"), error);
        ASSERT_NE(nullptr, shadertests::s_ErrorShader) << error;
        SetShaderAssetHooks(&shadertests::kBuiltins);
    }

    void TearDown() override
    {
        for (size_t i = m_GameObjects.size(); i-- > 0;)
            DestroyObjectImmediate(m_GameObjects[i], false);
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        SetShaderAssetHooks(nullptr);
        if (shadertests::s_ErrorShader != nullptr)
            DeleteObject(shadertests::s_ErrorShader);
        Shader::CleanupDefaultShader();
        shadertests::s_ErrorShader = nullptr;
        CleanupBuiltinTextures();
        if (m_Device != nullptr)
        {
            SetGfxDevice(nullptr);
            KEMRA_DELETE(m_Device, kMemGfxDevice);
        }
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        DestroyTextureMap();
        GetGraphicsCaps() = GraphicsCaps();
    }

    template<class T>
    T& Keep(T* object)
    {
        m_Objects.push_back(object);
        return *object;
    }

    Kemra::GameObject& NewGameObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformComponent()->SetPositionAndRotation(position, rotation);
        return *gameObject;
    }

    Light& NewLight(const char* name, int type, const Vector3f& position, const Quaternionf& rotation,
        const ColorRGBAf& color, float intensity, float range)
    {
        Kemra::GameObject& gameObject = NewGameObject(name, position, rotation);
        Light& light = *static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, nullptr));
        light.SetType(type);
        light.SetColor(color);
        light.SetIntensity(intensity);
        light.SetRange(range);
        return light;
    }

    // A 4 x 4 quad in its z = 0 plane facing -z, drawn with `material`;
    // null when the mesh refuses its triangles.
    MeshRenderer* NewQuad(const char* name, const Vector3f& position, Material& material)
    {
        Mesh& mesh = Keep(static_cast<Mesh*>(
            CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        mesh.Reset();
        mesh.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        const Vector3f corners[4] = {Vector3f(-kHalfQuad, -kHalfQuad, 0.0f), Vector3f(kHalfQuad, -kHalfQuad, 0.0f),
            Vector3f(kHalfQuad, kHalfQuad, 0.0f), Vector3f(-kHalfQuad, kHalfQuad, 0.0f)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        mesh.SetVertices(corners, 4);
        mesh.SetNormals(normals, 4);
        // Clockwise as a viewer on the -z side sees them.
        const int32_t triangles[6] = {0, 3, 2, 0, 2, 1};
        if (!mesh.SetTriangles(triangles, 6, 0))
            return nullptr;
        Kemra::GameObject& quad = NewGameObject(name, position, Quaternionf::identity());
        auto* filter = static_cast<MeshFilter*>(AddComponent(quad, MeshFilter::kClassID, nullptr, nullptr));
        auto* renderer = static_cast<MeshRenderer*>(AddComponent(quad, MeshRenderer::kClassID, nullptr, nullptr));
        if (filter == nullptr || renderer == nullptr)
            return nullptr;
        filter->SetSharedMesh(&mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(0, &material);
        return renderer;
    }

    GfxDeviceGLES* m_Device = nullptr;
    std::vector<Kemra::GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(LightPassCheck, ABasePassAndAnAdditivePassLightAQuadAsLambertDoes)
{
    std::string error;
    Shader& shader = Keep(shadertests::NewPackedShader(ReadDataShaderSource("Checks/Lambert.shader"), error));
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(shader.IsSupported());
    Material& material = Keep(Material::CreateMaterial(&shader, 0));
    material.SetColor(FastPropertyName::IDFromName("_Color"), kQuadColor);

    MeshRenderer* renderer = NewQuad("Quad", Vector3f(0, 0, 0), material);
    ASSERT_NE(nullptr, renderer);
    Kemra::GameObject& quad = *renderer->GetGameObjectPtr();

    const Quaternionf sunRotation =
        EulerToQuaternion(Vector3f(Radians(kSunAngles.x), Radians(kSunAngles.y), Radians(kSunAngles.z)));
    NewLight("Sun", kLightDirectional, Vector3f(0, 0, 0), sunRotation, kSunColor, kSunIntensity, 10.0f);
    NewLight("Lamp", kLightPoint, kLampPosition, Quaternionf::identity(), kLampColor, kLampIntensity, kLampRange);

    Kemra::GameObject& cameraObject = NewGameObject("Camera", kCameraPosition, Quaternionf::identity());
    Camera& camera = *static_cast<Camera*>(AddComponent(cameraObject, Camera::kClassID, nullptr, nullptr));
    camera.SetFov(kFov);
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);
    camera.SetAspect(1.0f);

    CullResults results;
    camera.CullWrapper(results);
    results.WaitForJobs();
    ASSERT_TRUE(results.isValid);
    const VisibleLights& lights = results.visibleLights;
    ASSERT_TRUE(lights.hasMainLight);
    ASSERT_EQ(2u, lights.lights.size());
    EXPECT_EQ(1, lights.GroupCount(kDirectionalLightGroup));
    EXPECT_EQ(1, lights.GroupCount(kPointLightGroup));
    ASSERT_EQ(1u, results.visibleNodes.size());
    ASSERT_EQ(2u, results.objectLightOffsets.size());
    const int first = results.objectLightOffsets[0];
    const int count = results.objectLightOffsets[1] - first;
    ASSERT_EQ(2, count);

    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    ambient.sh[0] = ambient.sh[9] = ambient.sh[18] = kAmbientLinear;
    ForwardLightsSettings settings;
    settings.pixelLightCount = 4;
    settings.ambient = &ambient;
    ForwardLightsBlock block;
    BuildForwardLights(block, results.objectLightPairs.data() + first, count, lights, 0, false,
        results.visibleNodes[0].transformInfo.worldAABB, settings);
    ASSERT_EQ(&lights.lights[0], block.mainLight);
    ASSERT_EQ(1, block.pixelLightCount);
    ASSERT_EQ(0, block.vertexLightCount);
    EXPECT_EQ(kLightPoint, block.GetPixelLights()[0]->type);

    std::vector<ColorRGBA32> pixels(kSize * kSize);
    {
        ShaderPassContext& context = GetShaderPassContext();
        m_Device->BeginFrame();
        m_Device->SetRenderTargets(BackBufferTargetSetup(*m_Device));
        camera.SetupRenderFromCamera(context, 0);
        m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, context);
        m_Device->SetWorldMatrix(quad.GetTransformComponent()->GetLocalToWorldMatrix());
        SetBuiltinVector(*m_Device, "kemra_ColorSpaceDouble", Vector4f(2.0f, 2.0f, 2.0f, 2.0f));

        // The base pass: the main light and the object's harmonics.
        SetupForwardBaseLights(block, context);
        BatchRenderer batch;
        SetAmbientProbeShaderProps(batch, block.sh.sh);
        const ChannelAssigns* base = material.SetPass(0, context);
        ASSERT_NE(nullptr, base);
        renderer->Render(0, *base);

        // The additive pass of the one per-pixel light.
        SetupForwardLight(LightDataOf(*block.GetPixelLights()[0]), 1.0f, context);
        const ChannelAssigns* added = material.SetPass(1, context);
        ASSERT_NE(nullptr, added);
        renderer->Render(0, *added);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
    }
    WritePNG(std::filesystem::canonical("/proc/self/exe").parent_path() / "lightpass.png", pixels);

    // The ramp texture keeps 16 bits where the device has the format, else 8.
    const float rampMax = GetGraphicsCaps().supportsTextureFormat[kTexFormatAlphaLum16] ? 65535.0f : 255.0f;
    int compared = 0, lampLit = 0, bad = 0;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const Expected want = ExpectedPixel(x, y, rampMax);
            if (want.nearEdge)
                continue;
            const ColorRGBA32& p = pixels[size_t(y) * kSize + x];
            const int got[3] = {p.r, p.g, p.b};
            ++compared;
            for (int c = 0; c < 3; ++c)
            {
                const int expected = int(std::floor(want.rgb[c] * 255.0f + 0.5f));
                if (std::abs(got[c] - expected) > 3 && ++bad <= 20)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got[c] << ", expected "
                                  << expected;
            }
            // Pixels the lamp brightens by more than the tolerance prove its pass drawn.
            if (want.addedBlue * 255.0f > 12.0f)
                ++lampLit;
        }
    }
    EXPECT_EQ(0, bad);
    // The rule must itself reach most of the picture and much of the lamp's pool.
    EXPECT_GT(compared, kSize * kSize * 3 / 4);
    EXPECT_GT(lampLit, 200);
}

namespace
{
// Shadow maps drawn through the Mesa device: the quality level casts hard
// shadows (resolution 3, distance 40, close fit), the pool and the job
// system are up, and the device is of the OpenGL ES family.
class ShadowMapCheck : public LightPassCheck
{
protected:
    void SetUp() override
    {
        LightPassCheck::SetUp();
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        QualitySetting level;
        level.shadows = 1;
        level.shadowResolution = 3;
        level.shadowDistance = 40.0f;
        m_Quality->SetLevels({level});
        m_PreviousQuality = GetManagerPtrFromContext(kQualitySettings);
        SetManagerInContext(kQualitySettings, m_Quality);
        m_MadePool = TemporaryRenderTexturePool::Get() == nullptr;
        if (m_MadePool)
            TemporaryRenderTexturePool::Create();
        m_StartedJobs = GetJobQueueThreadCount() == 0;
        if (m_StartedJobs)
            CreateJobSystem(2);
        // Point lights' cubes hold distances packed in RGBA8 texels, which the device chooses on OpenGL ES.
        ASSERT_TRUE(GetGraphicsCaps().isGLES);
        std::string error;
        m_Shader = &Keep(shadertests::NewPackedShader(ReadDataShaderSource("Checks/Lambert.shader"), error));
        ASSERT_TRUE(error.empty()) << error;
        m_Material = &Keep(Material::CreateMaterial(m_Shader, 0));
        Kemra::GameObject& cameraObject = NewGameObject("Camera", kCameraPosition, Quaternionf::identity());
        m_Camera = static_cast<Camera*>(AddComponent(cameraObject, Camera::kClassID, nullptr, nullptr));
        m_Camera->SetFov(kFov);
        m_Camera->SetNear(0.3f);
        m_Camera->SetFar(100.0f);
        m_Camera->SetAspect(1.0f);
    }
    void TearDown() override
    {
        m_Results.visibleLights.Clear();
        if (m_StartedJobs)
            DestroyJobSystem();
        if (m_MadePool)
        {
            TemporaryRenderTexturePool::Get()->ReleaseAll();
            TemporaryRenderTexturePool::Destroy();
        }
        SetManagerInContext(kQualitySettings, m_PreviousQuality);
        DeleteObject(m_Quality);
        LightPassCheck::TearDown();
    }

    // A light of `type` at `position` turned by `rotation`, casting hard
    // shadows; the visible light list holds it.
    SharedLightData* NewShadowedLight(int type, const Vector3f& position, const Quaternionf& rotation)
    {
        SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
        light->m_Type = type;
        light->m_Range = 10.0f;
        light->m_Shadows.m_Type = 1;
        light->m_LocalToWorld.SetTR(position, rotation);
        Matrix4x4f::InvertGeneral3D(light->m_LocalToWorld, light->m_WorldToLocal);
        return light;
    }

    // The camera's culling of `caster` for `light` and the light's map
    // prepared over `receivers`, as the render loop does it.
    ShadowMapJobHeader* Prepare(SharedLightData* light, BaseRenderer& caster, const MinMaxAABB& receivers)
    {
        m_Bounds = {caster.GetWorldAABB()};
        m_Nodes = {SceneNode{&caster, 0, -1, 0, 0, 0, 0, 0, 0}};
        m_Results.parameters.nodeSources[kStaticNodes] = CullingNodeArrays{m_Bounds.data(), m_Nodes.data(), 1};
        m_Results.parameters.cullingMask = 0xFFFFFFFFu;
        SetupShadowCullData(*m_Camera, m_Results.parameters, nullptr, -1, m_Results.shadowCullData);
        m_Results.hasShadowCullData = true;
        VisibleLight record{};
        record.type = light->m_Type;
        record.lightData = light;
        m_Results.visibleLights.lights.push_back(record);
        m_Results.visibleLights.shadowedLights.reserve(1);
        m_Results.visibleLights.shadowedLights.push_back(ShadowedLight());
        m_Results.visibleLights.lights[0].shadowedLight = &m_Results.visibleLights.shadowedLights[0];
        ScheduleShadowCasterCulling(m_Results);
        m_Receivers = receivers;
        return PrepareShadowMaps(m_Results, m_Results.visibleLights.lights[0], m_Receivers);
    }

    QualitySettings* m_Quality = nullptr;
    Object* m_PreviousQuality = nullptr;
    bool m_MadePool = false;
    bool m_StartedJobs = false;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<AABB> m_Bounds;
    std::vector<SceneNode> m_Nodes;
    CullResults m_Results;
    MinMaxAABB m_Receivers;
};

bool IsWhite(const uint8_t* rgba)
{
    return rgba[0] == 255 && rgba[1] == 255 && rgba[2] == 255 && rgba[3] == 255;
}
} // namespace

// A point light's shadow cube: a quad 3 units along +z from the light lands
// in the +z face only; every face is cleared to white (the farthest
// distance), so the five others read white throughout and the +z face reads
// white around the quad and a nearer distance inside it. The caster counts
// once in the frame's statistics.
TEST_F(ShadowMapCheck, APointLightsCubeFacesReadWhiteWhereNoCasterDrew)
{
    MeshRenderer* caster = NewQuad("Caster", Vector3f(0.0f, 0.0f, 3.0f), *m_Material);
    ASSERT_NE(nullptr, caster);
    SharedLightData* light = NewShadowedLight(kLightPoint, Vector3f(0, 0, 0), Quaternionf::identity());
    m_Device->BeginFrame();
    m_Device->ResetFrameStats();
    ShadowMapJobHeader* header =
        Prepare(light, *caster, MinMaxAABB(Vector3f(-5.0f, -5.0f, -1.0f), Vector3f(5.0f, 5.0f, 5.0f)));
    ASSERT_NE(nullptr, header);
    ASSERT_TRUE(header->cube);
    ASSERT_EQ(kRTFormatARGB32, header->format);
    const int size = header->width;
    CachedShadowMap cached;
    // The drawing releases the reference it is handed; the test keeps one of
    // its own to read the header afterwards.
    header->AddRef();
    RenderTexture* map = CreateShadowMapTexture(header, GetShaderPassContext(), cached);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(1, header->GetRefCount());
    EXPECT_EQ(1, m_Device->GetFrameStats().GetShadowCasters()) << header->casters.size() << " casters, "
                                                              << header->parts.size() << " parts";

    constexpr int kPositiveZ = 4;
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> texels = ReadGLCubeFace(map->GetTextureID(), face, size);
        int white = 0;
        for (size_t t = 0; t < texels.size(); t += 4)
            if (IsWhite(&texels[t]))
                ++white;
        const int all = size * size;
        if (face != kPositiveZ)
        {
            EXPECT_EQ(all, white) << "face " << face;
            continue;
        }
        // The quad's 4 x 4 at distance 3 covers the face's middle two thirds.
        EXPECT_GT(all - white, all / 4) << "face " << face;
        EXPECT_GT(white, all / 8) << "face " << face;
        EXPECT_FALSE(IsWhite(&texels[(size_t(size / 2) * size_t(size) + size_t(size / 2)) * 4]));
        EXPECT_TRUE(IsWhite(&texels[0]));
    }
    RenderTexture::SetActive(nullptr);
    m_Device->EndFrame();
    TemporaryRenderTexturePool::Get()->Release(map);
    header->Release();
}

// A directional light's single-cascade map keeps a one-texel border no
// caster draws into: a caster far wider than the light's view fills the
// inside, and the border keeps the cleared depth 1.
TEST_F(ShadowMapCheck, ASingleCascadeKeepsAnEmptyOneTexelBorder)
{
    // Lying in the y = 1 plane, facing up to the light; 80 x 80.
    const Quaternionf flat(0.70710678f, 0.0f, 0.0f, 0.70710678f);
    MeshRenderer* caster = NewQuad("Caster", Vector3f(0.0f, 1.0f, 2.0f), *m_Material);
    ASSERT_NE(nullptr, caster);
    Transform& placement = *caster->GetGameObject().GetTransformComponent();
    placement.SetPositionAndRotation(Vector3f(0.0f, 1.0f, 2.0f), flat);
    placement.SetLocalScale(Vector3f(20.0f, 20.0f, 1.0f));
    // Shining straight down.
    SharedLightData* light = NewShadowedLight(kLightDirectional, Vector3f(0, 10, 0), flat);
    m_Device->BeginFrame();
    ShadowMapJobHeader* header =
        Prepare(light, *caster, MinMaxAABB(Vector3f(-3.0f, -0.1f, -2.0f), Vector3f(3.0f, 0.0f, 6.0f)));
    ASSERT_NE(nullptr, header);
    ASSERT_EQ(1, header->cascadeCount);
    ASSERT_EQ(kRTFormatShadowMap, header->format);
    const int size = header->width;
    ASSERT_EQ(size, header->height);
    CachedShadowMap cached;
    // The drawing releases the reference it is handed; the test keeps one of
    // its own to read the header afterwards.
    header->AddRef();
    RenderTexture* map = CreateShadowMapTexture(header, GetShaderPassContext(), cached);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(1, header->GetRefCount());
    m_Device->EndFrame();

    const std::vector<uint8_t> depth = ReadGLDepthTexture(map->GetTextureID(), size, size);
    int borderDrawn = 0, insideDrawn = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            const bool drawn = depth[size_t(y) * size_t(size) + size_t(x)] < 255;
            (border ? borderDrawn : insideDrawn) += drawn ? 1 : 0;
        }
    EXPECT_EQ(0, borderDrawn);
    EXPECT_EQ((size - 2) * (size - 2), insideDrawn);
    TemporaryRenderTexturePool::Get()->Release(map);
    header->Release();
}
